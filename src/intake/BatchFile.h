#pragma once

#include <string>
#include <string_view>

namespace vistrel {

// Batch list files: one address per line. In memory the batch list is UTF-8
// with LF between lines.
//
// Reading takes CR, LF and CR LF as line breaks. A UTF-8 mark is dropped;
// UTF-16 with a mark, either byte order, is decoded. Any other file is 8-bit
// text, each line read on its own: valid UTF-8 as UTF-8, any other line as
// Windows-1252, so one old line does not turn the others into mojibake. A
// run of zero bytes ends the line it stands in (with a line break right after
// it) and the text after it is kept; at the start of a line it is dropped.
//
// Writing puts CR LF between lines, and after the last one when the file had
// it there (a new file has). A file read as UTF-8, with or without its mark,
// or as UTF-16 with a mark is written in that form again, so a file opened
// and saved unedited keeps its bytes when it had CR LF line breaks; every
// other file is written as UTF-8.

enum class BatchEncoding { utf8, utf8WithMark, utf16LittleEndian, utf16BigEndian };

// How a batch file was written, so that saving it writes it the same way.
struct BatchFileForm {
  BatchEncoding encoding = BatchEncoding::utf8;
  bool finalLineBreak = true;

  bool operator==(const BatchFileForm&) const = default;
};

struct BatchFileText {
  std::string text;
  BatchFileForm form;
};

BatchFileText DecodeBatchFile(std::string_view bytes);
std::string EncodeBatchFile(std::string_view text, const BatchFileForm& form = {});

// Reads a batch file; throws FileError when it cannot be read.
BatchFileText ReadBatchFile(const std::string& path);
// Replaces a batch file through a temporary file in the same folder, so that
// a failed write leaves the old file as it was; throws FileError.
void WriteBatchFile(const std::string& path, std::string_view text, const BatchFileForm& form = {});

// The user's documents folder, or the working folder when there is none.
std::string DocumentsFolder();

}  // namespace vistrel
