#pragma once

#include <string>

namespace vistrel {

class Settings;

// MD5 of the text's bytes as 32 lower-case hexadecimal digits.
std::string MD5Hex(const std::string& text);

// The address with "http://", "/", "\", "?", "<", ">", ":", "*", '"' and "'"
// removed, in that order, every occurrence, case-sensitively.
std::string UrlToFileName(const std::string& url);

// The file name of a capture by the AutoName scheme: "md5" (exactly) hashes
// the address, "numbers" (any case) takes the counter AutoNumber of section
// State and writes it back increased by one at once, anything else derives
// the name from the address.
std::string SnapshotName(Settings& options, const std::string& url);

}  // namespace vistrel
