/*
 * Takes one JpegImage from empty, when encoding throws, through assigning, encoding and saving at
 * two qualities to cleared again. Quality takes effect when encoding, so the picture is saved anew
 * after setQuality without another assign.
 */
#include <gtest/gtest.h>

#include "base/Error.h"
#include "image/JpegImage.h"
#include "support/BitmapTesting.h"
#include "support/ImageFiles.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using namespace vistrel::testing;

TEST(JpegImageTest, EncodesAtItsOwnQualityWhenAsked) {
  JpegImage image;
  EXPECT_TRUE(image.empty());
  EXPECT_EQ(image.quality(), 90);
  EXPECT_THROW(image.encode(), Error);

  const Bitmap bitmap = RandomBitmap(33, 17, 1);
  image.assign(bitmap);
  EXPECT_TRUE(SameBitmap(bitmap, image.bitmap()));

  TempDir dir;
  const std::string path = dir.file("q90.jpg");
  image.saveToFile(path);
  const std::vector<std::uint8_t> bytes = image.encode();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ReadFile(path));
  const std::vector<int> q90 = ScanJpeg(path).quantisation;
  ASSERT_FALSE(q90.empty());
  // Some step differs from 1, so the file wasn't written at quality 100.
  EXPECT_NE(q90, std::vector<int>(q90.size(), 1));
  const std::optional<Bitmap> decoded = ReadJpeg(path);
  ASSERT_TRUE(decoded);
  // 33 x 17 doesn't fill whole 8-pixel blocks, so the padding must not show in the decoded size.
  EXPECT_EQ(decoded->width(), 33);
  EXPECT_EQ(decoded->height(), 17);

  image.setQuality(100);
  image.saveToFile(path);
  const std::vector<int> q100 = ScanJpeg(path).quantisation;
  EXPECT_EQ(q100, std::vector<int>(q100.size(), 1));

  image.clear();
  EXPECT_TRUE(image.empty());
}

}  // namespace
}  // namespace vistrel
