#include "intake/BatchFile.h"

#include <glib.h>

#include <memory>

#include "base/Error.h"
#include "base/FileError.h"
#include "intake/TextLines.h"

namespace vistrel {

namespace {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GString = std::unique_ptr<gchar, GFreeDeleter>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// Windows-1252 leaves five bytes unassigned; iconv refuses them, Windows
// itself maps them to the C1 control characters of the same value. Doing the
// same keeps every byte of the file.
bool Unassigned1252(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

std::string Convert1252(std::string_view run) {
  if (run.empty()) return {};
  gsize written = 0;
  GError* raw = nullptr;
  GString converted(g_convert(run.data(), static_cast<gssize>(run.size()), "UTF-8", "WINDOWS-1252",
                              nullptr, &written, &raw));
  std::unique_ptr<GError, ErrorFree> error(raw);
  if (!converted) throw Error(std::string("Zeichensatz nicht lesbar: ") + error->message);
  return std::string(converted.get(), written);
}

std::string FromWindows1252(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (!Unassigned1252(byte)) continue;
    text += Convert1252(bytes.substr(runStart, i - runStart));
    text += static_cast<char>(0xC2);  // U+0080..U+009F in UTF-8
    text += static_cast<char>(byte);
    runStart = i + 1;
  }
  text += Convert1252(bytes.substr(runStart));
  return text;
}

}  // namespace

std::string DecodeBatchFile(std::string_view bytes) {
  const std::size_t zero = bytes.find('\0');
  if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  const bool utf8 = g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  const std::string text = utf8 ? std::string(bytes) : FromWindows1252(bytes);
  return JoinLines(SplitLines(text), "\n");
}

std::string EncodeBatchFile(std::string_view text) { return CrLfLines(text); }

std::string ReadBatchFile(const std::string& path) {
  gchar* raw = nullptr;
  gsize length = 0;
  GError* rawError = nullptr;
  const bool ok = g_file_get_contents(path.c_str(), &raw, &length, &rawError);
  GString contents(raw);
  std::unique_ptr<GError, ErrorFree> error(rawError);
  if (!ok) throw FileError(FileError::Access::Read, path, error->message);
  return DecodeBatchFile(std::string_view(contents.get(), length));
}

void WriteBatchFile(const std::string& path, std::string_view text) {
  const std::string bytes = EncodeBatchFile(text);
  GError* rawError = nullptr;
  // CONSISTENT writes a temporary file and renames it over the old one.
  const bool ok =
      g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                               G_FILE_SET_CONTENTS_CONSISTENT, 0666, &rawError);
  std::unique_ptr<GError, ErrorFree> error(rawError);
  if (!ok) throw FileError(FileError::Access::Write, path, error->message);
}

std::string DocumentsFolder() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
  GString current(g_get_current_dir());
  return current.get();
}

}  // namespace vistrel
