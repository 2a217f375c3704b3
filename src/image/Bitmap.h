#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vistrel {

// Pixel layouts of a bitmap row: blue, green, red and, for 32 bits, alpha.
enum class PixelFormat { Bgr24 = 3, Bgra32 = 4 };

// A bitmap with direct access to its pixel rows. Rows are stored top-down,
// packed without padding: row y starts at row(y), stride() bytes long.
class Bitmap {
 public:
  // Asks for a bitmap whose pixels are left as the allocator gives them, for
  // one that is written all over before it is read.
  enum class Fill { Zero, None };

  Bitmap() = default;
  // A zero-filled bitmap, or with Fill::None an unfilled one. Throws
  // vistrel::Error when the size is negative or its byte count would overflow.
  Bitmap(int width, int height, PixelFormat format = PixelFormat::Bgr24, Fill fill = Fill::Zero);

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  int bytesPerPixel() const { return static_cast<int>(format_); }
  std::size_t stride() const { return static_cast<std::size_t>(width_) * bytesPerPixel(); }
  bool empty() const { return width_ <= 0 || height_ <= 0; }

  std::uint8_t* row(int y) { return data_.data() + stride() * static_cast<std::size_t>(y); }
  const std::uint8_t* row(int y) const {
    return data_.data() + stride() * static_cast<std::size_t>(y);
  }
  std::uint8_t* data() { return data_.data(); }
  const std::uint8_t* data() const { return data_.data(); }

  // Gives the bitmap a new size; the pixels are zero afterwards.
  void setSize(int width, int height);
  // Converts the pixels in place; 24 to 32 bits sets alpha to 255, 32 to 24
  // drops alpha.
  void convertTo(PixelFormat format);

  bool operator==(const Bitmap& other) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  // Grows without filling what it adds; the constructor and setSize fill it
  // themselves unless asked not to.
  template <typename T>
  struct UnfilledAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <typename U>
    UnfilledAllocator(const UnfilledAllocator<U>&) {}
    template <typename U>
    void construct(U* p) {
      ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };

  PixelFormat format_ = PixelFormat::Bgr24;
  std::vector<std::uint8_t, UnfilledAllocator<std::uint8_t>> data_;
};

}  // namespace vistrel
