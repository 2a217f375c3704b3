#include "server/ServiceToken.h"

#include <glib.h>

namespace vistrel {

namespace {

// The scheme's name is case-insensitive; spaces after it do not count.
std::string_view BearerCredentials(std::string_view authorization) {
  constexpr std::string_view kScheme = "bearer";
  if (authorization.size() <= kScheme.size()) return {};
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (g_ascii_tolower(authorization[i]) != kScheme[i]) return {};
  }
  std::string_view rest = authorization.substr(kScheme.size());
  if (rest.front() != ' ' && rest.front() != '\t') return {};
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  return rest;
}

}  // namespace

bool ServiceToken::Admits(std::string_view authorization, std::string_view field) const {
  if (!required()) return true;
  // Both are compared whatever the first gives, so the time tells nothing.
  const bool header = Matches(BearerCredentials(authorization));
  const bool form = Matches(field);
  return header || form;
}

bool ServiceToken::Matches(std::string_view given) const {
  // Every byte of the token is looked at, whatever the length given.
  unsigned char difference = given.size() == token_.size() ? 0 : 1;
  for (std::size_t i = 0; i < token_.size(); ++i) {
    const char other = i < given.size() ? given[i] : 0;
    difference |= static_cast<unsigned char>(token_[i] ^ other);
  }
  return difference == 0 && !given.empty();
}

}  // namespace vistrel
