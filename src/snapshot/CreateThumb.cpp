#include "snapshot/CreateThumb.h"

#include <glib.h>

#include <cstdint>
#include <exception>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "image/FilterTable.h"
#include "image/ResampleBitmap.h"
#include "image/SaveByImageType.h"

namespace vistrel {

namespace {

std::uint32_t TickCount() { return static_cast<std::uint32_t>(g_get_monotonic_time() / 1000); }

}  // namespace

std::string WriteFailureText(const std::string& path, const std::string& message) {
  if (message.find(path) != std::string::npos) return message;
  return path + ": " + message;
}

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
    const WeightNormalization normalization =
        options.GetFilterNormalize() ? WeightNormalization::DivideBySum : WeightNormalization::None;

    const std::uint32_t start = TickCount();
    ResampleBitmap(source, thumb, entry->filter, static_cast<float>(filterWidth), normalization);
    Log("Resizing Time: " + std::to_string(static_cast<std::uint32_t>(TickCount() - start)) + " ms",
        3);

    // The HTTP service may take the thumbnail even when the file cannot be
    // written, so it is stored first.
    thumbJpeg.assign(thumb);
    return thumb;
  } catch (const std::exception& error) {
    // A size or a filter width the resize refuses: the user learns why.
    Log(error.what(), 1);
  }
  return std::nullopt;
}

ThumbResult WriteThumb(Settings& options, const Bitmap& thumb, const std::string& basePath) {
  ThumbResult result;
  try {
    const int type = options.GetThumbImageTypeIndex();
    try {
      SaveByImageType(thumb, basePath, type);
      result.file = basePath + ImageTypeExtension(type);
    } catch (const std::exception& error) {
      result.writeError =
          WriteFailureText(basePath + ImageTypeExtension(type), Logger::MessageOf(error));
      Log(result.writeError, 1);
    }
  } catch (const std::exception&) {
  }
  return result;
}

ThumbResult CreateThumb(Settings& options, JpegImage& thumbJpeg, const Bitmap& source,
                        const std::string& basePath, int thumbWidth, int thumbHeight) {
  const std::optional<Bitmap> thumb =
      MakeThumb(options, thumbJpeg, source, thumbWidth, thumbHeight);
  return thumb ? WriteThumb(options, *thumb, basePath) : ThumbResult{};
}

}  // namespace vistrel
