#include "app/CaptureReport.h"

#include <glib.h>

#include "server/WebAddress.h"

namespace vistrel {

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          g_snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string JsonLine(const CaptureReport& r) {
  std::string out = "{\"address\":" + Quoted(r.address);
  out += ",\"final_address\":" + Quoted(r.finalAddress);
  out += ",\"page_status\":" + std::to_string(r.pageStatus);
  out += ",\"file\":" + (r.file.empty() ? std::string("null") : Quoted(r.file));
  out += ",\"width\":" + std::to_string(r.width);
  out += ",\"height\":" + std::to_string(r.height);
  out += ",\"ms\":" + std::to_string(r.ms);
  if (r.error) out += ",\"error\":" + Quoted(*r.error);
  return out + "}\n";
}

std::optional<std::string> RefusedScheme(const std::string& address) {
  const std::string scheme = AddressScheme(address);
  if (scheme.empty() || scheme == "http" || scheme == "https" || scheme == "file") {
    return std::nullopt;
  }
  return scheme;
}

}  // namespace vistrel
