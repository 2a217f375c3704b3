#pragma once

#include <string>
#include <string_view>

namespace vistrel {

// Conversions between UTF-8, the program's text, and the encodings text
// files from other systems come in.

// Windows-1252 as UTF-8. The five bytes the code page leaves unassigned
// become the C1 control characters of the same value, as Windows maps them,
// so no byte is lost.
std::string Windows1252ToUtf8(std::string_view bytes);

// A piece of 8-bit text as UTF-8: kept when it is valid UTF-8, read as
// Windows-1252 when it is not.
std::string EightBitToUtf8(std::string_view bytes);

// UTF-16 without its mark, in the given byte order. A surrogate without its
// partner and an odd last byte become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);
// Text as UTF-16 without a mark; bytes that are not UTF-8 become U+FFFD.
std::string Utf8ToUtf16(std::string_view text, bool bigEndian);

}  // namespace vistrel
