#include <png.h>

#include <csetjmp>
#include <cstring>

#include "base/AtomicFileWriter.h"
#include "base/Error.h"
#include "base/Log.h"
#include "image/ImageSizeError.h"
#include "image/ImageWriters.h"
#include "image/RowWriter.h"

namespace vistrel {

namespace {

// libpng reports errors by longjmp. Jumping over C++ destructors is undefined,
// so everything between a setjmp and its jump lives in the functions below,
// which own no C++ object; the handles are owned one level up.
struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[256] = {};
};

// libpng requires that an error handler does not return, hence the jump. Copying at most 255 bytes
// leaves the last byte of the zeroed buffer as the terminator.
void OnPngError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::strncpy(job->message, message ? message : "", sizeof job->message - 1);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool WriteHeader(PngJob& job, std::FILE* file, int width, int height, PixelFormat format) {
  // Each of these functions arms the jump buffer anew, since jumping into a function that has
  // already returned is undefined.
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_init_io(job.png, file);
  png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job.png, job.info);
  // Rows go in as they are stored: blue first, and a fourth byte to drop.
  png_set_bgr(job.png);
  // The header declares three channels, so for 32-bit rows the filler makes libpng skip the byte
  // after each pixel's colours. It has to be set after png_write_info.
  if (format == PixelFormat::Bgra32) png_set_filler(job.png, 0, PNG_FILLER_AFTER);
  return true;
}

bool WriteRows(PngJob& job, const Bitmap& rows) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  for (int y = 0; y < rows.height(); ++y) {
    png_write_row(job.png, const_cast<png_bytep>(rows.row(y)));
  }
  return true;
}

bool WriteEnd(PngJob& job) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_write_end(job.png, nullptr);
  return true;
}

class PngRows : public RowWriter {
 public:
  PngRows(const std::string& path, int width, int height, PixelFormat format)
      : file_(path), width_(width), height_(height), format_(format) {
    job_.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job_, OnPngError, OnPngWarning);
    if (job_.png) job_.info = png_create_info_struct(job_.png);
    if (!job_.png || !job_.info) throw Error("PNG: kein Speicher");
    if (!WriteHeader(job_, file_.file(), width, height, format)) Fail();
  }
  ~PngRows() override { png_destroy_write_struct(&job_.png, job_.info ? &job_.info : nullptr); }
  // libpng holds the address of job_ and the destructor frees the handles, so the object must
  // neither be copied nor change its place.
  PngRows(const PngRows&) = delete;
  PngRows& operator=(const PngRows&) = delete;

  void Add(const Bitmap& rows) override {
    if (rows.width() != width_ || rows.format() != format_ || rows.height() > height_ - added_) {
      throw Error("PNG: Zeilen passen nicht zum Bild");
    }
    if (!WriteRows(job_, rows)) Fail();
    // Counted only once libpng has taken the whole strip, so after a failed one Finish still finds
    // rows missing and does not commit.
    added_ += rows.height();
  }

  void Finish() override {
    if (added_ != height_) throw Error("PNG: das Bild ist unvollständig");
    if (!WriteEnd(job_)) Fail();
    file_.commit();
  }

 private:
  [[noreturn]] void Fail() { throw Error(std::string("PNG: ") + job_.message); }

  AtomicFileWriter file_;
  PngJob job_;
  int width_;
  int height_;
  PixelFormat format_;
  int added_ = 0;
};

}  // namespace

std::unique_ptr<RowWriter> OpenPngRows(const std::string& path, int width, int height,
                                       PixelFormat format) {
  Log("Save Thumb: " + path, 3);
  if (width <= 0 || height <= 0) {
    throw ImageSizeError(ImageSizeError::Problem::Empty, "PNG", path, width, height);
  }
  return std::make_unique<PngRows>(path, width, height, format);
}

void SavePng(const Bitmap& bitmap, const std::string& path) {
  std::unique_ptr<RowWriter> rows =
      OpenPngRows(path, bitmap.width(), bitmap.height(), bitmap.format());
  rows->Add(bitmap);
  rows->Finish();
}

}  // namespace vistrel
