#pragma once

namespace vistrel {

// What kind of failure ended a load of the page, for whoever words it.
enum class LoadFailure {
  Network,       // the engine's navigation error; its reason says which
  Download,      // the address turned into a download; the page before stays
  ProcessEnded,  // the page's process crashed or was ended
};

}  // namespace vistrel
