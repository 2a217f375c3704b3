#pragma once

#include <glib.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// What the browser may not be sent to, known to the page policy and the page
// processes as well as to the HTTP service: the service itself while it
// listens (a page there would wait behind the request that asked for it),
// and, when blocking is on, every address inside the machine or its
// networks. Refuses judges the address's text as the engine reads it; a
// name is judged by what it resolves to through RefusesResolved.
class AddressFence {
 public:
  // The numeric addresses a name resolves to; none when it does not.
  using Lookup = std::function<std::vector<std::string>(const std::string& name)>;

  explicit AddressFence(bool blockPrivate = false) : blockPrivate_(blockPrivate) {}

  bool blocksPrivate() const { return blockPrivate_; }
  // The service listens at port under these hosts; port 0: it does not.
  void SetService(int port, std::vector<std::string> ownHosts);
  // Grows with every change, so a copy elsewhere knows it is out of date.
  unsigned version() const { return version_; }

  // Whether the browser must not load the address, by its text alone.
  bool Refuses(std::string_view address) const;
  // The name whose addresses decide whether the address may load: blocking
  // is on, the text alone passes, and its host is a name.
  std::optional<std::string> NameToResolve(std::string_view address) const;
  // Whether a name with these addresses is inside: any one of them is.
  bool RefusesAddresses(const std::vector<std::string>& numeric) const;
  // Refuses, and then what the address's name resolves to. A name that does
  // not resolve passes: the load fails on its own.
  bool RefusesResolved(std::string_view address, const Lookup& lookup) const;

  // The fence as one value, to hand to a page process; FromVariant reads
  // it back, and nothing when the value is of another type.
  GVariant* ToVariant() const;
  static std::optional<AddressFence> FromVariant(GVariant* value);

 private:
  bool blockPrivate_;
  int servicePort_ = 0;
  std::vector<std::string> ownHosts_;
  unsigned version_ = 0;
};

}  // namespace vistrel
