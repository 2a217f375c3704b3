#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// The key of an answer: the address as asked for and the options that
// shape its picture (their canonical text, empty without any).
std::string AnswerKey(std::string_view address, std::string_view optionsKey);

// The page's own HTTP status and final address go with its picture, so a
// kept answer tells what a fresh one would.
struct AnsweredPage {
  int status = 0;
  std::string address;
};

// Thumbnails the service answered, kept for a while: the same key within
// maxAgeSeconds is answered from here. Above maxBytes, the answers used
// longest ago go first. Display-free; the time is given by the caller in
// microseconds of a monotonic clock.
class AnswerCache {
 public:
  AnswerCache(unsigned maxAgeSeconds, std::size_t maxBytes);

  bool enabled() const { return maxAgeSeconds_ > 0 && maxBytes_ > 0; }
  unsigned maxAgeSeconds() const { return maxAgeSeconds_; }

  struct Hit {
    const std::vector<std::uint8_t>& image;
    const AnsweredPage& page;
    unsigned ageSeconds;
  };
  // The answer kept for the key while it is fresh; a stale one is dropped.
  std::optional<Hit> Find(const std::string& key, std::int64_t nowUs);
  // Keeps the answer; one larger than the whole cache is not kept.
  void Store(const std::string& key, std::vector<std::uint8_t> image, std::int64_t nowUs,
             AnsweredPage page = {});

  std::size_t bytes() const { return bytes_; }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string key;
    std::vector<std::uint8_t> image;
    AnsweredPage page;
    std::int64_t storedUs;
  };
  using Entries = std::list<Entry>;  // most recently used first

  void Drop(Entries::iterator entry);

  unsigned maxAgeSeconds_;
  std::size_t maxBytes_;
  std::size_t bytes_ = 0;
  Entries entries_;
  std::map<std::string, Entries::iterator, std::less<>> byKey_;
};

}  // namespace vistrel
