/*
 * Checks how AnswerCache keeps, ages and evicts stored images. Every Store and Find is handed the
 * time, so the tests move through a minute without waiting.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/AnswerCache.h"

namespace vistrel {
namespace {

// Times are counted in microseconds.
constexpr std::int64_t kSecond = 1000000;

// The size drives the cache's byte count, and the fill tells one answer from another.
std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t fill) {
  return std::vector<std::uint8_t>(size, fill);
}

TEST(AnswerCacheTest, AnAnswerIsKeptForItsTimeWithItsAgeAndThenDropped) {
  AnswerCache cache(60, 1000);
  const std::string key = AnswerKey("http://a.example/", "");
  cache.Store(key, Bytes(10, 1), 5 * kSecond);
  const auto fresh = cache.Find(key, 5 * kSecond);
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(fresh->image, Bytes(10, 1));
  EXPECT_EQ(fresh->ageSeconds, 0u);
  // 59.5 seconds after the store the age is rounded down to 59.
  const auto older = cache.Find(key, 5 * kSecond + 59 * kSecond + kSecond / 2);
  ASSERT_TRUE(older.has_value());
  EXPECT_EQ(older->ageSeconds, 59u);
  // At 65 s the answer is exactly 60 s old and already too old; after this Find it no longer
  // counts in size or bytes.
  EXPECT_FALSE(cache.Find(key, 65 * kSecond).has_value());
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
}

TEST(AnswerCacheTest, TheKeyIsTheAddressWithItsOptions) {
  AnswerCache cache(60, 1000);
  cache.Store(AnswerKey("http://a.example/", ""), Bytes(10, 1), 0);
  cache.Store(AnswerKey("http://a.example/", "w=100"), Bytes(10, 2), 0);
  EXPECT_EQ(cache.Find(AnswerKey("http://a.example/", ""), 0)->image, Bytes(10, 1));
  EXPECT_EQ(cache.Find(AnswerKey("http://a.example/", "w=100"), 0)->image, Bytes(10, 2));
  EXPECT_FALSE(cache.Find(AnswerKey("http://a.example/x", ""), 0).has_value());
}

TEST(AnswerCacheTest, BeyondItsBytesTheAnswerUsedLongestAgoGoesFirst) {
  // Room for exactly three answers of 10 bytes; a fourth pushes one out.
  AnswerCache cache(60, 30);
  cache.Store("a", Bytes(10, 1), 0);
  cache.Store("b", Bytes(10, 2), 0);
  cache.Store("c", Bytes(10, 3), 0);
  ASSERT_TRUE(cache.Find("a", kSecond).has_value());  // a is used, b is now the oldest
  cache.Store("d", Bytes(10, 4), kSecond);
  EXPECT_FALSE(cache.Find("b", kSecond).has_value());
  // These finds count as uses too, leaving c used before d.
  for (const char* key : {"a", "c", "d"}) EXPECT_TRUE(cache.Find(key, kSecond)) << key;
  EXPECT_EQ(cache.bytes(), 30u);
  // Storing a key again replaces it; an answer larger than the cache is not kept.
  cache.Store("a", Bytes(20, 5), kSecond);
  // The new a takes 20 bytes beside c and d, 40 in all, so c goes and 30 remain.
  EXPECT_EQ(cache.bytes(), 30u);
  EXPECT_EQ(cache.Find("a", kSecond)->image, Bytes(20, 5));
  // One byte over the whole limit: it is turned away without pushing out a.
  cache.Store("huge", Bytes(31, 6), kSecond);
  EXPECT_FALSE(cache.Find("huge", kSecond).has_value());
  EXPECT_TRUE(cache.Find("a", kSecond).has_value());
}

TEST(AnswerCacheTest, WithoutTimeOrBytesNothingIsKept) {
  // Either limit at zero switches the cache off, and Store then keeps nothing.
  for (const auto& [seconds, bytes] : {std::pair<unsigned, std::size_t>{0, 1000}, {60, 0}}) {
    AnswerCache cache(seconds, bytes);
    EXPECT_FALSE(cache.enabled());
    cache.Store("a", Bytes(1, 1), 0);
    EXPECT_FALSE(cache.Find("a", 0).has_value());
    EXPECT_EQ(cache.bytes(), 0u);
  }
}

}  // namespace
}  // namespace vistrel
