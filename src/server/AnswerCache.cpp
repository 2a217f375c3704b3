/*
 * Keeps answered pictures in a list ordered by last use, with a map from key to list position for
 * lookup. Store, Find and Drop keep the two in step, and bytes_ equals the sum of the kept image
 * sizes.
 */
#include "server/AnswerCache.h"

#include <utility>

namespace vistrel {

std::string AnswerKey(std::string_view address, std::string_view optionsKey) {
  // A line break cannot be part of an address the service takes.
  std::string key(address);
  key += '\n';
  key += optionsKey;
  return key;
}

AnswerCache::AnswerCache(unsigned maxAgeSeconds, std::size_t maxBytes)
    : maxAgeSeconds_(maxAgeSeconds), maxBytes_(maxBytes) {}

std::optional<AnswerCache::Hit> AnswerCache::Find(const std::string& key, std::int64_t nowUs) {
  if (!enabled()) return std::nullopt;
  const auto found = byKey_.find(key);
  if (found == byKey_.end()) return std::nullopt;
  const Entries::iterator entry = found->second;
  const std::int64_t ageUs = nowUs - entry->storedUs;
  // With 60 seconds allowed, an age of 59999999 microseconds still counts and 60000000 does not.
  if (ageUs < 0 || ageUs >= std::int64_t{maxAgeSeconds_} * 1000000) {
    Drop(entry);
    return std::nullopt;
  }
  // Splicing moves the node without invalidating the iterator that byKey_ holds.
  entries_.splice(entries_.begin(), entries_, entry);
  return Hit{entry->image, entry->page, static_cast<unsigned>(ageUs / 1000000)};
}

void AnswerCache::Store(const std::string& key, std::vector<std::uint8_t> image, std::int64_t nowUs,
                        AnsweredPage page) {
  if (!enabled()) return;
  // An older answer goes even when its replacement proves too large.
  if (const auto found = byKey_.find(key); found != byKey_.end()) Drop(found->second);
  if (image.size() > maxBytes_) return;
  bytes_ += image.size();
  entries_.push_front(Entry{key, std::move(image), std::move(page), nowUs});
  byKey_[key] = entries_.begin();
  while (bytes_ > maxBytes_) Drop(std::prev(entries_.end()));
}

void AnswerCache::Drop(Entries::iterator entry) {
  bytes_ -= entry->image.size();
  // The map entry goes first, since its key is read from the list node.
  byKey_.erase(entry->key);
  entries_.erase(entry);
}

}  // namespace vistrel
