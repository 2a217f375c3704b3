#pragma once

#include <cstddef>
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
// Whether the AutoName scheme numbers the captures in the order they start.
bool NumbersCaptures(Settings& options);

// The longest ending a capture puts after its name: "-full" and an extension.
inline constexpr std::size_t kLongestNameEnding = 9;

// The most bytes a file name may have in the folder; 255 where the system
// cannot say.
std::size_t FileNameLimit(const std::string& folder);

// The name, or, when the name with the longest ending would not fit into
// limit bytes, its start completed with the MD5 of the address to exactly
// the length that fits. A long address (the string scheme) can then still
// be written, and two of them that share their start keep apart.
std::string FitNameToLimit(const std::string& name, const std::string& url, std::size_t limit);

// Where the source image goes: the capture's base path, or that path with
// "-full" when the source would otherwise land on the thumbnail's path and
// be replaced by it.
std::string SourceBasePath(const std::string& basePath, int sourceType, int thumbType);

}  // namespace vistrel
