#include "base/Log.h"

#include <cstdio>

namespace vistrel {

TLogr* Logr = nullptr;

namespace {
constexpr int kDefaultLoglevel = 5;
}

void TLogr::Log(const std::string& text, int level) const {
  const int limit = levelSource_ ? levelSource_() : kDefaultLoglevel;
  if (level > limit) return;
  if (view_) view_(text);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void Log(const std::string& text, int level) {
  if (Logr) Logr->Log(text, level);
}

}  // namespace vistrel
