#pragma once

#include <string>
#include <string_view>

namespace vistrel {

// The address pattern, as a regular expression. ExtractUrls finds exactly
// what this pattern finds when \w, \d and \s mean ASCII word characters,
// digits and the five blanks (space, tab, LF, CR, FF), all repetitions are
// greedy and searching resumes after each match.
inline constexpr const char* kAddressPattern =
    "(?i)((FTP|HTTP)://|www\\.)([\\w\\d\\-]+(\\.[\\w\\d\\-]+)+)(:\\d\\d?\\d?\\d?\\d?)?"
    "(((/[%+\\w\\d\\-\\\\\\.]*)+)*)(\\?[^\\s=&]+=[^\\s=&]+(&[^\\s=&]+=[^\\s=&]+)*)?"
    "(#[\\w\\d\\-%+]+)?";

// The web and FTP addresses found in a text, in the order they appear, each
// followed by CR LF; the empty text when there are none. Addresses that begin
// with "www." get "http://" in front, double quotes are removed, duplicates
// stay.
//
// The pattern is matched by hand rather than by a regular-expression engine.
// Every part after the host is optional and all repetitions are greedy, so
// the first way the pattern matches never backtracks into an earlier part:
// reading the parts one after the other gives the same match. Doing so is
// linear in the text and has no engine limits; GLib's engine, by contrast,
// runs out of JIT stack on an address with a few hundred thousand path
// segments, needs hundreds of megabytes without JIT, and reads \w as any
// Unicode letter, which would cut UTF-8 characters in half.
std::string ExtractUrls(std::string_view text);

}  // namespace vistrel
