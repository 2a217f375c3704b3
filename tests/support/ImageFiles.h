/*
 * Decodes image files into Bitmap pixels in blue, green, red order, so that tests can compare what
 * was written with what was meant, exactly or through Psnr. The full readers for BMP, JPEG, PNG
 * and GIF take a path and load the file themselves, while ReadWebp and HeaderOf work on bytes
 * already in memory. Failure shows in the result, as an empty optional or as fields left at zero,
 * and not as a test assertion, so callers must check it. The functions share no state and can be
 * called in any order.
 */
#pragma once

// Readers for the tests: each file is read back with the library that
// wrote it (our own BMP parser for BMP).

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/Bitmap.h"
#include "support/TempDir.h"

namespace vistrel::testing {

// Reads a little-endian number by starting at its last byte and shifting down to the first: bytes
// 80 02 (hex) give 0x280, 640. The cast to an unsigned byte stops values from 0x80 up from being
// sign-extended into the result. The caller must make sure that at + bytes lies within the string.
inline std::uint32_t Le(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

struct BmpFile {
  int width = 0, height = 0, bitsPerPixel = 0;
  std::uint32_t fileSize = 0, dataOffset = 0, compression = 0;
  Bitmap pixels;
};

inline BmpFile ReadBmp(const std::string& path) {
  const std::string s = ReadFile(path);
  BmpFile bmp;
  // 54 bytes are the file header and the basic info header together, so the fixed offsets below
  // are in range. Anything shorter or without the signature comes back with all numbers zero.
  if (s.size() < 54 || s[0] != 'B' || s[1] != 'M') return bmp;
  bmp.fileSize = Le(s, 2, 4);
  bmp.dataOffset = Le(s, 10, 4);
  bmp.width = static_cast<int>(Le(s, 18, 4));
  bmp.height = static_cast<int>(Le(s, 22, 4));
  bmp.bitsPerPixel = static_cast<int>(Le(s, 28, 2));
  bmp.compression = Le(s, 30, 4);
  const auto format = bmp.bitsPerPixel == 32 ? PixelFormat::Bgra32 : PixelFormat::Bgr24;
  bmp.pixels = Bitmap(bmp.width, bmp.height, format);
  // BMP rows are padded to a multiple of four bytes: a stride of 9 takes 12 in the file.
  const std::size_t rowBytes = (bmp.pixels.stride() + 3) & ~std::size_t{3};
  for (int y = 0; y < bmp.height; ++y) {
    // Rows are stored bottom first, so with a height of 2 the top row starts one rowBytes after
    // dataOffset. As the top row is read first and lies last, a truncated file stops the loop
    // before any row is copied, with the header fields still filled in.
    const std::size_t at = bmp.dataOffset + rowBytes * (bmp.height - 1 - y);
    if (at + bmp.pixels.stride() > s.size()) return bmp;
    std::memcpy(bmp.pixels.row(y), s.data() + at, bmp.pixels.stride());
  }
  return bmp;
}

inline std::optional<Bitmap> ReadJpeg(const std::string& path) {
  const std::string s = ReadFile(path);
  tjhandle tj = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  auto* data = reinterpret_cast<const unsigned char*>(s.data());
  std::optional<Bitmap> out;
  if (tjDecompressHeader3(tj, data, s.size(), &width, &height, &subsampling, &colourspace) == 0) {
    Bitmap bitmap(width, height);
    // The pitch of 0 stands for rows packed without padding, three bytes to a pixel.
    if (tjDecompress2(tj, data, s.size(), bitmap.data(), width, 0, height, TJPF_BGR, 0) == 0) {
      out = std::move(bitmap);
    }
  }
  tjDestroy(tj);
  return out;
}

// The markers of a JPEG file, with the quantisation table entries of DQT.
struct JpegMarkers {
  std::vector<int> markers;
  std::vector<int> quantisation;
};

inline JpegMarkers ScanJpeg(const std::string& path) {
  const std::string s = ReadFile(path);
  JpegMarkers out;
  // Skips the two-byte start-of-image marker, which has no length field.
  std::size_t at = 2;
  while (at + 4 <= s.size() && static_cast<std::uint8_t>(s[at]) == 0xFF) {
    const int marker = static_cast<std::uint8_t>(s[at + 1]);
    const std::size_t length =
        static_cast<std::uint8_t>(s[at + 2]) << 8 | static_cast<std::uint8_t>(s[at + 3]);
    out.markers.push_back(marker);
    if (marker == 0xDB) {
      // One segment may hold several tables, each a byte with the precision in its high half and
      // then 64 entries in the file's own order.
      for (std::size_t p = at + 4; p < at + 2 + length;) {
        const bool sixteenBit = (static_cast<std::uint8_t>(s[p]) >> 4) != 0;
        ++p;
        for (int k = 0; k < 64; ++k) {
          out.quantisation.push_back(sixteenBit ? (static_cast<std::uint8_t>(s[p]) << 8 |
                                                   static_cast<std::uint8_t>(s[p + 1]))
                                                : static_cast<std::uint8_t>(s[p]));
          p += sixteenBit ? 2 : 1;
        }
      }
    }
    if (marker == 0xDA) break;  // entropy-coded data follows
    // The length counts its own two bytes but not the marker's: a segment with one 8-bit table has
    // length 67 (2 + 1 + 64), and the next marker is 69 bytes on.
    at += 2 + length;
  }
  return out;
}

inline std::optional<Bitmap> ReadPng(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // Must be read before the next line replaces the file's own format with the wanted output. A PNG
  // stored with alpha, as grey or with a palette is thereby rejected, although libpng could
  // convert it.
  const bool rgb = image.format == PNG_FORMAT_RGB;
  image.format = PNG_FORMAT_BGR;
  Bitmap bitmap(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, bitmap.data(), 0, nullptr) || !rgb) {
    png_image_free(&image);
    return std::nullopt;
  }
  return bitmap;
}

struct GifFile {
  int colours = 0;  // size of the colour table
  Bitmap pixels;
};

inline std::optional<GifFile> ReadGif(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return std::nullopt;
  std::optional<GifFile> out;
  // An animation, or a file with no image, gives no result.
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
    const SavedImage& image = gif->SavedImages[0];
    // An image's own colour table takes precedence over the file's shared one.
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    GifFile file;
    file.colours = map->ColorCount;
    file.pixels = Bitmap(image.ImageDesc.Width, image.ImageDesc.Height);
    for (int y = 0; y < image.ImageDesc.Height; ++y) {
      for (int x = 0; x < image.ImageDesc.Width; ++x) {
        const GifColorType c = map->Colors[image.RasterBits[y * image.ImageDesc.Width + x]];
        std::uint8_t* p = file.pixels.row(y) + 3 * x;
        p[0] = c.Blue;
        p[1] = c.Green;
        p[2] = c.Red;
      }
    }
    out = std::move(file);
  }
  // Frees the raster and colour tables too, so the pixels have to be copied out before this.
  DGifCloseFile(gif, &error);
  return out;
}

// A WebP file decoded by libwebp.
inline std::optional<Bitmap> ReadWebp(const std::string& bytes) {
  int width = 0;
  int height = 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (!WebPGetInfo(data, bytes.size(), &width, &height)) return std::nullopt;
  Bitmap bitmap(width, height);
  if (!WebPDecodeBGRInto(data, bytes.size(), bitmap.data(), bitmap.stride() * height,
                         static_cast<int>(bitmap.stride()))) {
    return std::nullopt;
  }
  return bitmap;
}

// The type and size of an image file's bytes, read from its header alone.
struct ImageHeader {
  std::string type;  // "png", "gif", "webp", "jpg", "bmp"; empty: none of them
  int width = 0;
  int height = 0;
};

inline ImageHeader HeaderOf(const std::string& bytes) {
  ImageHeader h;
  // Reads four bytes as a big-endian number, as PNG stores its sizes; call it after the length
  // check.
  auto be = [&](std::size_t at) {
    return static_cast<int>((static_cast<std::uint8_t>(bytes[at]) << 24) |
                            (static_cast<std::uint8_t>(bytes[at + 1]) << 16) |
                            (static_cast<std::uint8_t>(bytes[at + 2]) << 8) |
                            static_cast<std::uint8_t>(bytes[at + 3]));
  };
  if (bytes.size() > 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    h = {"png", be(16), be(20)};
  } else if (bytes.size() > 10 && bytes.compare(0, 3, "GIF") == 0) {
    h = {"gif", static_cast<int>(Le(bytes, 6, 2)), static_cast<int>(Le(bytes, 8, 2))};
  } else if (bytes.size() > 30 && bytes.compare(0, 4, "RIFF") == 0 &&
             bytes.compare(8, 4, "WEBP") == 0) {
    h.type = "webp";
    WebPGetInfo(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &h.width,
                &h.height);
  } else if (bytes.size() > 26 && bytes.compare(0, 2, "BM") == 0) {
    // A negative BMP height marks rows stored top first, so a stored -16 is reported as 16.
    h = {"bmp", static_cast<int>(Le(bytes, 18, 4)), std::abs(static_cast<int>(Le(bytes, 22, 4)))};
  } else if (bytes.size() > 4 && bytes.compare(0, 2, "\xFF\xD8") == 0) {
    h.type = "jpg";
    std::unique_ptr<void, int (*)(void*)> tj(tjInitDecompress(), tjDestroy);
    int subsampling = 0;
    int colourspace = 0;
    tjDecompressHeader3(tj.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                        bytes.size(), &h.width, &h.height, &subsampling, &colourspace);
  }
  return h;
}

// Peak signal-to-noise ratio over the colour channels, in dB.
inline double Psnr(const Bitmap& a, const Bitmap& b) {
  // Both images must have the same size, but their pixel formats may differ, since each is stepped
  // by its own bytesPerPixel; a fourth byte is ignored.
  double squares = 0;
  std::size_t n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      for (int c = 0; c < 3; ++c) {
        const double d = a.row(y)[a.bytesPerPixel() * x + c] - b.row(y)[b.bytesPerPixel() * x + c];
        squares += d * d;
        ++n;
      }
    }
  }
  // Identical images would divide by zero, so they get 99. A difference of 1 in every channel
  // gives a mean square of 1 and about 48.1 dB.
  return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (squares / n));
}

}  // namespace vistrel::testing
