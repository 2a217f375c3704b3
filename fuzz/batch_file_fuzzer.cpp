// Batch list files: any bytes open as a list of UTF-8 lines, and what Save
// writes for that list opens as the same list in the same form.

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "intake/BatchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const vistrel::BatchFileText file = vistrel::DecodeBatchFile(bytes);
  FUZZ_CHECK(g_utf8_validate_len(file.text.data(), file.text.size(), nullptr));
  FUZZ_CHECK(file.text.find('\r') == std::string::npos);

  const std::string saved = vistrel::EncodeBatchFile(file.text, file.form);
  const vistrel::BatchFileText again = vistrel::DecodeBatchFile(saved);
  FUZZ_CHECK(again.text == file.text);
  // A file without lines has no last line break to keep.
  FUZZ_CHECK(again.form.encoding == file.form.encoding);
  FUZZ_CHECK(file.text.empty() || again.form == file.form);
  FUZZ_CHECK(vistrel::EncodeBatchFile(again.text, again.form) == saved);
  return 0;
}
