#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// One decoded name=value piece of form data.
struct FormField {
  std::string name;
  std::string value;
};

// Decodes one component of form data: "+" is a space and "%" with two
// hexadecimal digits is that byte. Anything else, including a "%" that is
// not followed by two hexadecimal digits, stays as it is.
std::string DecodeFormComponent(std::string_view text);

// Splits form data at every "&" and decodes each piece; the value is what
// follows the piece's first "=" (empty when there is none). Empty pieces are
// skipped.
std::vector<FormField> DecodeForm(std::string_view text);

// The query of a request target: everything after its first "?", or nothing.
std::string_view QueryOf(std::string_view target);

// Whether a body's content type makes it form data: exactly
// "application/x-www-form-urlencoded" without parameters, in any case.
bool IsFormContentType(std::string_view contentType);

// The value of the first field of that name (in any case), or the empty
// text. A POST whose body is form data contributes its fields ahead of the
// query's.
std::string FormParameter(std::string_view name, std::string_view method, std::string_view target,
                          std::string_view contentType, std::string_view body);

// Every field of a request's form data: a POST whose body is form data
// contributes its fields ahead of the query's.
std::vector<FormField> RequestFields(std::string_view method, std::string_view target,
                                     std::string_view contentType, std::string_view body);

// The part of a request target before its query.
std::string_view PathOf(std::string_view target);

// FormParameter of "url".
std::string UrlParameter(std::string_view method, std::string_view target,
                         std::string_view contentType, std::string_view body);

}  // namespace vistrel
