#pragma once

namespace vistrel {

// One of the program's long-lived objects: the About dialog.
class TAboutBox {
 public:
  TAboutBox() = default;
  TAboutBox(const TAboutBox&) = delete;
  TAboutBox& operator=(const TAboutBox&) = delete;
};

extern TAboutBox* AboutBox;

}  // namespace vistrel
