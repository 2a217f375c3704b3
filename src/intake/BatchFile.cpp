#include "intake/BatchFile.h"

#include <glib.h>

#include <memory>
#include <vector>

#include "base/Error.h"
#include "base/FileError.h"
#include "base/GObjectPtr.h"
#include "intake/TextEncoding.h"
#include "intake/TextLines.h"

namespace vistrel {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// Past the line break at i (CR LF, CR or LF).
std::size_t SkipBreak(std::string_view bytes, std::size_t i) {
  return i + (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1);
}

// The lines of a file's bytes; see the header for zero bytes.
std::vector<std::string_view> FileLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (IsBreak(bytes[i])) {
      lines.push_back(bytes.substr(start, i - start));
      start = i = SkipBreak(bytes, i);
    } else if (bytes[i] == '\0') {
      const bool lineHasText = i > start;
      if (lineHasText) lines.push_back(bytes.substr(start, i - start));
      while (i < bytes.size() && bytes[i] == '\0') ++i;
      if (lineHasText && i < bytes.size() && IsBreak(bytes[i])) i = SkipBreak(bytes, i);
      start = i;
    } else {
      ++i;
    }
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// The lines of the batch list's text. Unlike a file, a break at the very
// end starts an empty last line: the list shows it.
std::vector<std::string_view> ListLines(std::string_view text) {
  auto lines = SplitLines(text);
  if (!text.empty() && IsBreak(text.back())) lines.emplace_back();
  return lines;
}

}  // namespace

BatchFileText DecodeBatchFile(std::string_view bytes) {
  BatchFileText result;
  std::string decoded;
  if (StartsWith(bytes, kUtf16LittleEndianMark) || StartsWith(bytes, kUtf16BigEndianMark)) {
    const bool bigEndian = StartsWith(bytes, kUtf16BigEndianMark);
    result.form.encoding =
        bigEndian ? BatchEncoding::utf16BigEndian : BatchEncoding::utf16LittleEndian;
    decoded = Utf16ToUtf8(bytes.substr(2), bigEndian);
    bytes = decoded;
  } else if (StartsWith(bytes, kUtf8Mark)) {
    result.form.encoding = BatchEncoding::utf8WithMark;
    bytes.remove_prefix(kUtf8Mark.size());
  }
  if (!bytes.empty()) {
    const char last = bytes.back();
    result.form.finalLineBreak = IsBreak(last) || last == '\0';
  }
  const auto lines = FileLines(bytes);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) result.text += '\n';
    result.text += EightBitToUtf8(lines[i]);
  }
  // A mark left at the start (a second one, or one behind zero bytes) is no
  // part of the first address, and Save would write it as the file's mark.
  while (StartsWith(result.text, kUtf8Mark)) result.text.erase(0, kUtf8Mark.size());
  return result;
}

std::string EncodeBatchFile(std::string_view text, const BatchFileForm& form) {
  const auto lines = ListLines(text);
  std::string joined = JoinLines(lines, "\r\n");
  if (!lines.empty() && form.finalLineBreak) joined += "\r\n";
  switch (form.encoding) {
    case BatchEncoding::utf8:
      return joined;
    case BatchEncoding::utf8WithMark:
      return std::string(kUtf8Mark) + joined;
    case BatchEncoding::utf16LittleEndian:
      return std::string(kUtf16LittleEndianMark) + Utf8ToUtf16(joined, false);
    case BatchEncoding::utf16BigEndian:
      return std::string(kUtf16BigEndianMark) + Utf8ToUtf16(joined, true);
  }
  return joined;
}

BatchFileText ReadBatchFile(const std::string& path) {
  gchar* raw = nullptr;
  gsize length = 0;
  GError* rawError = nullptr;
  const bool ok = g_file_get_contents(path.c_str(), &raw, &length, &rawError);
  GTextPtr contents(raw);
  GErrorPtr error(rawError);
  if (!ok) throw FileError(FileError::Access::Read, path, error->message);
  return DecodeBatchFile(std::string_view(contents.get(), length));
}

void WriteBatchFile(const std::string& path, std::string_view text, const BatchFileForm& form) {
  const std::string bytes = EncodeBatchFile(text, form);
  GError* rawError = nullptr;
  // CONSISTENT writes a temporary file and renames it over the old one.
  const bool ok =
      g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                               G_FILE_SET_CONTENTS_CONSISTENT, 0666, &rawError);
  GErrorPtr error(rawError);
  if (!ok) throw FileError(FileError::Access::Write, path, error->message);
}

std::string DocumentsFolder() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
  GTextPtr current(g_get_current_dir());
  return current.get();
}

}  // namespace vistrel
