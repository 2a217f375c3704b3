#pragma once

#include <string>

namespace vistrel {

// The command image list: an image index stands for an icon of the
// freedesktop icon theme, so the pictures follow the desktop's theme.
inline std::string IconForImageIndex(int index) {
  switch (index) {
    case 0:
      return "edit-cut";
    case 1:
      return "edit-copy";
    case 2:
      return "edit-paste";
    case 6:
      return "document-new";
    case 7:
      return "document-open";
    case 8:
      return "document-save";
    case 19:
      return "view-list";
    case 20:
      return "utilities-terminal";
    case 25:
      return "camera-photo";
    case 29:
      return "web-browser";
    case 30:
      return "preferences-system";
    case 31:
      return "go-previous";
    case 32:
      return "go-next";
    case 33:
      return "view-refresh";
    case 34:
      return "process-stop";
    case 35:
      return "go-home";
    case 36:
      return "go-jump";
    case 37:
      return "folder-open";
    default:
      return {};
  }
}

}  // namespace vistrel
