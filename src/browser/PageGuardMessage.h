#pragma once

namespace vistrel {

// The name of the message that brings a page process the fence as it is
// now (AddressFence::ToVariant); the module of the page processes lies in
// the folder that PageGuard gives the engine.
inline constexpr const char* kPageGuardMessage = "vistrel-address-fence";

}  // namespace vistrel
