#include "image/SaveByImageType.h"

#include "image/ImageWriters.h"

namespace vistrel {

std::string ImageTypeExtension(int index) {
  switch (index) {
    case 0:
      return ".bmp";
    case 2:
      return ".png";
    case 3:
      return ".gif";
    default:
      return ".jpg";
  }
}

void SaveByImageType(const Bitmap& bitmap, const std::string& basePath, int index) {
  const std::string path = basePath + ImageTypeExtension(index);
  switch (index) {
    case 0:
      SaveBmp(bitmap, path);
      break;
    case 2:
      SavePng(bitmap, path);
      break;
    case 3:
      SaveGif(bitmap, path);
      break;
    default:
      SaveJpg(bitmap, path);
  }
}

}  // namespace vistrel
