/*
 * Turns the scripts among the program's resources into the JavaScript text that is later run in a
 * page. The constructor reads them once, wrapping the library files into one guarded expression,
 * and the call builders then only join strings. One table of names decides both what the library
 * exports and what a call may name, so the two cannot drift apart.
 */
#include "browser/PageScripts.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

#include "base/Error.h"
#include "base/GObjectPtr.h"

// Made by glib-compile-resources from scripts/page-scripts.gresource.xml;
// the resource registers itself as the program starts.
extern "C" GResource* vistrel_page_scripts_get_resource(void);

namespace vistrel {
namespace {

struct FunctionName {
  PageFunction function;
  const char* name;
};
// Each name must be defined by some library file. The export uses the bare name, so one that
// nothing defines would throw while the library runs, and `vistrel` would stay undefined.
constexpr FunctionName kFunctions[] = {
    {PageFunction::Ping, "ping"},
    {PageFunction::Viewport, "viewport"},
    {PageFunction::ScrollSize, "scrollSize"},
    {PageFunction::PageScroll, "pageScroll"},
    {PageFunction::ReadOverflow, "readOverflow"},
    {PageFunction::WriteOverflow, "writeOverflow"},
    {PageFunction::ScrollPass, "scrollPass"},
    {PageFunction::ScrollForStrip, "scrollForStrip"},
    {PageFunction::RestoreFloating, "restoreFloating"},
    {PageFunction::HasElement, "hasElement"},
};

// Ends in a slash because the file names are appended to it as they are.
constexpr const char* kLibraryFolder = "/vistrel/browser/library/";
constexpr const char* kFrameScript = "/vistrel/browser/frames/frame-loads.js";

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct StrvFree {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};

std::string ReadScript(const std::string& path) {
  GError* error = nullptr;
  std::unique_ptr<GBytes, BytesUnref> bytes(g_resource_lookup_data(
      vistrel_page_scripts_get_resource(), path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error));
  // Takes the error over before the check, so it is freed on the throwing path too.
  GErrorPtr owned(error);
  if (!bytes) {
    throw Error("The page script " + path +
                " is missing: " + (owned ? owned->message : "unknown error"));
  }
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data, size);
}

// The library's files by name. A file only defines functions and helpers
// that they call later, so the order they come in does not matter.
std::vector<std::string> LibraryFiles() {
  GError* error = nullptr;
  std::unique_ptr<gchar*, StrvFree> names(g_resource_enumerate_children(
      vistrel_page_scripts_get_resource(), kLibraryFolder, G_RESOURCE_LOOKUP_FLAGS_NONE, &error));
  GErrorPtr owned(error);
  if (!names) {
    throw Error(std::string("The page scripts are missing: ") +
                (owned ? owned->message : "unknown error"));
  }
  std::vector<std::string> files(names.get(), names.get() + g_strv_length(names.get()));
  // Makes the library's text independent of the order in which the resource lists its files.
  std::sort(files.begin(), files.end());
  return files;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

}  // namespace

PageScripts::PageScripts() : frameScript_(ReadScript(kFrameScript)) {
  // The files' functions stay private to the library; only those named in
  // kFunctions are put on `vistrel`.
  library_ = "if (!globalThis.vistrel) {\nglobalThis.vistrel = (() => {\n";
  for (const std::string& file : LibraryFiles()) {
    // The line break ends a `//` comment on a file's last line, which would otherwise swallow the
    // start of the next file.
    library_ += ReadScript(kLibraryFolder + file) + "\n";
  }
  library_ += "return Object.freeze({";
  // Gives "ping, viewport, " and so on; JavaScript allows the comma left after the last name.
  for (const FunctionName& entry : kFunctions) library_ += std::string(entry.name) + ", ";
  library_ += "});\n})();\n}\n";
}

// ScrollPass with the names a and b gives `return globalThis.vistrel ? [await
// vistrel.scrollPass(a, b)] : null;`. The array tells a function that answered null from a
// document without the library.
std::string PageScripts::CallBody(PageFunction function,
                                  const std::vector<std::string>& arguments) const {
  return std::string("return globalThis.vistrel ? [await vistrel.") + Name(function) + "(" +
         Joined(arguments) + ")] : null;";
}

// The library is a complete `if` statement that does nothing where `vistrel` exists, so it can
// stand before any call, even a repeated one.
std::string PageScripts::CallBodyWithLibrary(PageFunction function,
                                             const std::vector<std::string>& arguments) const {
  return library_ + CallBody(function, arguments);
}

// A PageFunction without a row in kFunctions ends in the throw, so a new one needs its row there.
const char* PageScripts::Name(PageFunction function) {
  for (const FunctionName& entry : kFunctions) {
    if (entry.function == function) return entry.name;
  }
  throw Error("Unknown page function");
}

}  // namespace vistrel
