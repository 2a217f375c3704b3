#pragma once

namespace vistrel {

// The name of the message that brings a page process the fence as it is
// now (AddressFence::ToVariant); the module of the page processes lies in
// the folder that PageGuard gives the engine.
inline constexpr const char* kPageGuardMessage = "vistrel-address-fence";
// The message each page process sends its view as a page is made in it:
// its process id (an int32), for the view's memory watch.
inline constexpr const char* kPageProcessMessage = "vistrel-page-process";

}  // namespace vistrel
