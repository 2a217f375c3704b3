#include "snapshot/CreateThumb.h"

#include <glib.h>

#include <cstdint>
#include <exception>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "image/FilterTable.h"
#include "image/ImageWriters.h"
#include "image/ResampleBitmap.h"

namespace vistrel {

namespace {

std::uint32_t TickCount() { return static_cast<std::uint32_t>(g_get_monotonic_time() / 1000); }

}  // namespace

std::optional<Bitmap> MakeThumb(Settings& options, JpegImage& thumbJpeg, const Bitmap& source,
                                int thumbWidth, int thumbHeight) {
  // The thumbnail step must never end a capture: whatever fails here is
  // dropped, and the caller goes on with the next address.
  try {
    Bitmap thumb;
    thumb.setSize(0, thumbHeight);
    thumb.setSize(thumbWidth, thumbHeight);

    const std::string filterName = options.GetFilterName();
    const FilterEntry* entry = FindFilter(filterName);
    if (!entry) {
      Log(filterName + " not found", 1);
      return std::nullopt;
    }
    // The resize takes the width setting, never the table's default width:
    // the user may have changed it after picking the filter.
    const double filterWidth = options.GetFilterWidth();
    Log("Resize Filter: " + std::string(entry->name) + " => " + FormatGeneral(filterWidth), 3);

    const std::uint32_t start = TickCount();
    ResampleBitmap(source, thumb, entry->filter, static_cast<float>(filterWidth));
    Log("Resizing Time: " + std::to_string(static_cast<std::uint32_t>(TickCount() - start)) + " ms",
        3);

    // The HTTP service may take the thumbnail even when the file cannot be
    // written, so it is stored first.
    thumbJpeg.assign(thumb);
    return thumb;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::string WriteThumb(Settings& options, const Bitmap& thumb, const std::string& basePath) {
  try {
    switch (options.GetThumbImageTypeIndex()) {
      case 0:
        SaveBmp(thumb, basePath + ".bmp");
        return basePath + ".bmp";
      case 2:
        SavePng(thumb, basePath + ".png");
        return basePath + ".png";
      case 3:
        SaveGif(thumb, basePath + ".gif");
        return basePath + ".gif";
      default:
        SaveJpg(thumb, basePath + ".jpg");
        return basePath + ".jpg";
    }
  } catch (const std::exception&) {
  }
  return {};
}

std::string CreateThumb(Settings& options, JpegImage& thumbJpeg, const Bitmap& source,
                        const std::string& basePath, int thumbWidth, int thumbHeight) {
  const std::optional<Bitmap> thumb =
      MakeThumb(options, thumbJpeg, source, thumbWidth, thumbHeight);
  return thumb ? WriteThumb(options, *thumb, basePath) : std::string();
}

}  // namespace vistrel
