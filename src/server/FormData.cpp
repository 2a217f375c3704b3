/*
 * Turns a request's target and body into decoded name and value fields. Text is split at raw "&"
 * and "=" first and decoded piece by piece afterwards, so an escaped "%26" ends up inside a value
 * instead of splitting it. FormParameter searches the list RequestFields builds, where the fields
 * of a form POST come first, so a body field wins over a query field of the same name.
 */
#include "server/FormData.h"

#include <glib.h>

namespace vistrel {

namespace {

int HexValue(char c) { return g_ascii_isxdigit(c) ? g_ascii_xdigit_value(c) : -1; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string DecodeFormComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      // For "%2F" this is 2 * 16 + 15 = 47, the byte "/". The result is a raw byte and is not
      // checked as UTF-8; "%00" puts a NUL into the string.
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<FormField> DecodeForm(std::string_view text) {
  std::vector<FormField> fields;
  while (!text.empty()) {
    const std::size_t amp = text.find('&');
    const std::string_view piece = text.substr(0, amp);
    // The last piece needs its own case: npos + 1 wraps to 0, so substr would return the same text
    // again and the loop would not end.
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    FormField field;
    // Without "=", eq is npos and the whole piece becomes the name; "a=b=c" gives "a" and "b=c".
    field.name = DecodeFormComponent(piece.substr(0, eq));
    if (eq != std::string_view::npos) field.value = DecodeFormComponent(piece.substr(eq + 1));
    fields.push_back(std::move(field));
  }
  return fields;
}

std::string_view QueryOf(std::string_view target) {
  const std::size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

bool IsFormContentType(std::string_view contentType) {
  return EqualsIgnoringCase(contentType, "application/x-www-form-urlencoded");
}

std::string UrlParameter(std::string_view method, std::string_view target,
                         std::string_view contentType, std::string_view body) {
  return FormParameter("url", method, target, contentType, body);
}

std::vector<FormField> RequestFields(std::string_view method, std::string_view target,
                                     std::string_view contentType, std::string_view body) {
  std::vector<FormField> fields;
  if (EqualsIgnoringCase(method, "POST") && IsFormContentType(contentType)) {
    fields = DecodeForm(body);
  }
  for (auto& field : DecodeForm(QueryOf(target))) fields.push_back(std::move(field));
  return fields;
}

std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

std::string FormParameter(std::string_view name, std::string_view method, std::string_view target,
                          std::string_view contentType, std::string_view body) {
  for (const auto& field : RequestFields(method, target, contentType, body)) {
    // A match with an empty value also ends the search, so "url=" in the body hides a filled "url"
    // in the query.
    if (EqualsIgnoringCase(field.name, name)) return field.value;
  }
  return {};
}

}  // namespace vistrel
