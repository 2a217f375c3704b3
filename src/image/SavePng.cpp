#include <png.h>

#include <csetjmp>
#include <cstring>

#include "base/AtomicFileWriter.h"
#include "base/Error.h"
#include "base/Log.h"
#include "image/ImageWriters.h"

namespace vistrel {

namespace {

// libpng reports errors by longjmp. Jumping over C++ destructors is undefined,
// so everything between setjmp and the jump lives in WriteRows, which owns no
// C++ object; the handles are owned one level up and freed after it returns.
struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[256] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::strncpy(job->message, message ? message : "", sizeof job->message - 1);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool WriteRows(PngJob& job, std::FILE* file, const Bitmap& bitmap) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_init_io(job.png, file);
  png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(bitmap.width()),
               static_cast<png_uint_32>(bitmap.height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job.png, job.info);
  // Rows go in as they are stored: blue first, and a fourth byte to drop.
  png_set_bgr(job.png);
  if (bitmap.format() == PixelFormat::Bgra32) png_set_filler(job.png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < bitmap.height(); ++y) {
    png_write_row(job.png, const_cast<png_bytep>(bitmap.row(y)));
  }
  png_write_end(job.png, nullptr);
  return true;
}

class PngWriteHandles {
 public:
  explicit PngWriteHandles(PngJob& job) : job_(job) {
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
    if (job.png) job.info = png_create_info_struct(job.png);
  }
  ~PngWriteHandles() {
    if (job_.png) png_destroy_write_struct(&job_.png, job_.info ? &job_.info : nullptr);
  }
  PngWriteHandles(const PngWriteHandles&) = delete;
  PngWriteHandles& operator=(const PngWriteHandles&) = delete;
  bool ok() const { return job_.png && job_.info; }

 private:
  PngJob& job_;
};

}  // namespace

void SavePng(const Bitmap& bitmap, const std::string& path) {
  Log("Save Thumb: " + path, 3);
  if (bitmap.empty()) throw Error("Ein leeres Bild kann nicht als PNG gespeichert werden");
  AtomicFileWriter file(path);
  PngJob job;
  {
    PngWriteHandles handles(job);
    if (!handles.ok()) throw Error("PNG: kein Speicher");
    if (!WriteRows(job, file.file(), bitmap)) throw Error(std::string("PNG: ") + job.message);
  }
  file.commit();
}

}  // namespace vistrel
