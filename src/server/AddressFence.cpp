/*
 * Answers whether the browser may load an address, first from its text and then, for names, from
 * the addresses a lookup finds. RefusesResolved runs the whole chain: Refuses, NameToResolve, the
 * lookup and RefusesAddresses. ToVariant and FromVariant carry the same state to another process,
 * version included.
 */
#include "server/AddressFence.h"

#include <utility>

#include "server/AddressPolicy.h"
#include "server/WebAddress.h"

namespace vistrel {

namespace {

// Blocking flag, port, version and own hosts, in the order ToVariant writes and FromVariant reads
// them.
constexpr const char* kVariantType = "(biias)";

// The second test catches an own host whose address is Public by range.
bool Inside(std::string_view host, const std::vector<std::string>& ownHosts) {
  return RangeOfHost(host) != AddressRange::Public || IsMachineItself(host, ownHosts);
}

}  // namespace

void AddressFence::SetService(int port, std::vector<std::string> ownHosts) {
  servicePort_ = port;
  ownHosts_ = std::move(ownHosts);
  ++version_;
}

bool AddressFence::Refuses(std::string_view address) const {
  // Tested before blockPrivate_, so the service's own addresses are refused even with blocking
  // off.
  if (servicePort_ > 0 && IsServiceItself(address, servicePort_, ownHosts_)) return true;
  if (!blockPrivate_) return false;
  const auto parsed = ParseWebAddress(address);
  if (!parsed) return false;  // no http(s) address: the page policy's other rules
  return Inside(parsed->host, ownHosts_);
}

std::optional<std::string> AddressFence::NameToResolve(std::string_view address) const {
  if (!blockPrivate_ || Refuses(address)) return std::nullopt;
  const auto parsed = ParseWebAddress(address);
  if (!parsed || IsNumericHost(parsed->host)) return std::nullopt;
  return parsed->host;
}

bool AddressFence::RefusesAddresses(const std::vector<std::string>& numeric) const {
  for (const std::string& address : numeric) {
    if (Inside(address, ownHosts_)) return true;
  }
  return false;
}

bool AddressFence::RefusesResolved(std::string_view address, const Lookup& lookup) const {
  if (Refuses(address)) return true;
  // The lookup runs only if NameToResolve gives a name, so not for numeric hosts or with blocking
  // off.
  const auto name = NameToResolve(address);
  return name && RefusesAddresses(lookup(*name));
}

GVariant* AddressFence::ToVariant() const {
  GVariantBuilder hosts;
  g_variant_builder_init(&hosts, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& host : ownHosts_) g_variant_builder_add(&hosts, "s", host.c_str());
  // The result is a floating reference, and the builder is used up here.
  return g_variant_new(kVariantType, blockPrivate_, servicePort_, version_, &hosts);
}

std::optional<AddressFence> AddressFence::FromVariant(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE(kVariantType))) return std::nullopt;
  gboolean block = FALSE;
  gint32 port = 0;
  gint32 version = 0;
  GVariantIter* hosts = nullptr;
  g_variant_get(value, kVariantType, &block, &port, &version, &hosts);
  std::vector<std::string> own;
  // The &s format only lends the string, so emplace_back makes the copy that outlives the value.
  const gchar* host = nullptr;
  while (g_variant_iter_next(hosts, "&s", &host)) own.emplace_back(host);
  g_variant_iter_free(hosts);
  AddressFence fence(block);
  fence.servicePort_ = port;
  fence.ownHosts_ = std::move(own);
  fence.version_ = static_cast<unsigned>(version);
  return fence;
}

}  // namespace vistrel
