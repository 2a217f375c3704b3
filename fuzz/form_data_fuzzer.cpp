// Form data decoding: the input is form data as a whole, and up to its first
// line feed a request target whose remainder is the body.

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "server/FormData.h"

namespace {

using vistrel::DecodeForm;
using vistrel::DecodeFormComponent;
using vistrel::FormField;

bool IsUrlName(const std::string& name) {
  return name.size() == 3 && g_ascii_strncasecmp(name.data(), "url", 3) == 0;
}

std::string FirstUrl(const std::vector<FormField>& fields) {
  for (const auto& field : fields) {
    if (IsUrlName(field.name)) return field.value;
  }
  return {};
}

// Form-encodes every byte but letters and digits, in both cases of hex digit.
std::string Encoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const char* hex = i % 2 == 0 ? "0123456789ABCDEF" : "0123456789abcdef";
    if (g_ascii_isalnum(text[i])) {
      out += text[i];
    } else if (byte == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
  }
  return out;
}

void CheckComponent(std::string_view text) {
  const std::string decoded = DecodeFormComponent(text);
  // Each escape turns three bytes into one; everything else stays one byte.
  FUZZ_CHECK(decoded.size() <= text.size());
  FUZZ_CHECK((text.size() - decoded.size()) % 2 == 0);
  FUZZ_CHECK(DecodeFormComponent(Encoded(text)) == text);
  if (text.find('%') == std::string_view::npos) {
    std::string spaced(text);
    for (char& c : spaced) c = c == '+' ? ' ' : c;
    FUZZ_CHECK(decoded == spaced);
  }
}

void CheckForm(std::string_view text) {
  const std::vector<FormField> fields = DecodeForm(text);
  std::size_t next = 0;
  std::string_view rest = text;
  for (bool more = true; more;) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    more = amp != std::string_view::npos;
    if (more) rest.remove_prefix(amp + 1);
    if (piece.empty()) continue;
    FUZZ_CHECK(next < fields.size());
    const std::size_t eq = piece.find('=');
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    FUZZ_CHECK(fields[next].name == DecodeFormComponent(piece.substr(0, eq)));
    FUZZ_CHECK(fields[next].value == DecodeFormComponent(value));
    ++next;
  }
  FUZZ_CHECK(next == fields.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckComponent(text);
  CheckForm(text);

  const std::size_t lineEnd = text.find('\n');
  const std::string_view target = text.substr(0, lineEnd);
  const std::string_view body =
      lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);

  const std::string_view query = vistrel::QueryOf(target);
  const std::size_t mark = target.find('?');
  FUZZ_CHECK(query ==
             (mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1)));

  // Any address survives being sent as a form field.
  FUZZ_CHECK(vistrel::UrlParameter("GET", "/?a=b&URL=" + Encoded(text), "", "") == text);

  // Only a POST with a form body reads the body, and then ahead of the query.
  const std::vector<FormField> fromQuery = DecodeForm(query);
  std::vector<FormField> fromBoth = DecodeForm(body);
  fromBoth.insert(fromBoth.end(), fromQuery.begin(), fromQuery.end());
  const std::string inQuery = FirstUrl(fromQuery);
  FUZZ_CHECK(vistrel::UrlParameter("GET", target, "", body) == inQuery);
  FUZZ_CHECK(vistrel::UrlParameter("GET", target, "application/x-www-form-urlencoded", body) ==
             inQuery);
  FUZZ_CHECK(vistrel::UrlParameter("POST", target, "text/plain", body) == inQuery);
  FUZZ_CHECK(vistrel::UrlParameter("POST", target,
                                   "application/x-www-form-urlencoded; charset=utf-8",
                                   body) == inQuery);
  FUZZ_CHECK(vistrel::UrlParameter("POST", target, "Application/X-WWW-Form-UrlEncoded", body) ==
             FirstUrl(fromBoth));
  return 0;
}
