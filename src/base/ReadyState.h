#pragma once

namespace vistrel {

// How far the page shown has loaded, as the browser's load events drive it.
// The numbers are those the log and the HTTP service's waits have always used.
enum class ReadyState {
  Uninitialized = 0,  // nothing loaded yet
  Loading = 1,        // a load has been asked for or started
  Interactive = 3,    // the new document is arriving
  Complete = 4,       // the load finished, or failed and its error page finished
};

}  // namespace vistrel
