#pragma once

#include <string>
#include <string_view>

namespace vistrel {

// Batch list files: plain text, one address per line. Reading accepts CR, LF
// and CR LF as line breaks and ends the text at the first zero byte; bytes
// that are not valid UTF-8 (files from older systems) are read as
// Windows-1252, so no byte is lost. Writing puts CR LF after every line.
// In memory the batch list is UTF-8 with LF between lines.

// The text of a batch file's bytes, lines joined with LF.
std::string DecodeBatchFile(std::string_view bytes);
// The bytes of a batch file for a batch text.
std::string EncodeBatchFile(std::string_view text);

// Reads a batch file; throws FileError when it cannot be read.
std::string ReadBatchFile(const std::string& path);
// Replaces a batch file through a temporary file in the same folder, so that
// a failed write leaves the old file as it was; throws FileError.
void WriteBatchFile(const std::string& path, std::string_view text);

// The user's documents folder, or the working folder when there is none.
std::string DocumentsFolder();

}  // namespace vistrel
