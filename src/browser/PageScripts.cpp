#include "browser/PageScripts.h"

#include <gio/gio.h>

#include <iterator>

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
};

// The library's files; the helpers other files use come first.
constexpr const char* kLibraryFiles[] = {"rendering.js", "measure.js", "overflow.js",
                                         "scroll-pass.js", "strips.js"};
constexpr const char* kFrameFile = "frame-loads.js";
constexpr const char* kResourceFolder = "/vistrel/browser/";

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

std::string ReadScript(const char* file) {
  const std::string path = std::string(kResourceFolder) + file;
  GError* error = nullptr;
  std::unique_ptr<GBytes, BytesUnref> bytes(g_resource_lookup_data(
      vistrel_page_scripts_get_resource(), path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error));
  GErrorPtr owned(error);
  if (!bytes) {
    throw Error("The page script " + path +
                " is missing: " + (owned ? owned->message : "unknown error"));
  }
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data, size);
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

PageScripts::PageScripts() : frameScript_(ReadScript(kFrameFile)) {
  // The files' functions stay private to the library; only those named in
  // kFunctions are put on `vistrel`.
  library_ = "if (!globalThis.vistrel) {\nglobalThis.vistrel = (() => {\n";
  for (const char* file : kLibraryFiles) library_ += ReadScript(file) + "\n";
  library_ += "return Object.freeze({";
  for (const FunctionName& entry : kFunctions) library_ += std::string(entry.name) + ", ";
  library_ += "});\n})();\n}\n";
}

std::string PageScripts::CallBody(PageFunction function,
                                  const std::vector<std::string>& arguments) const {
  return std::string("return globalThis.vistrel ? [await vistrel.") + Name(function) + "(" +
         Joined(arguments) + ")] : null;";
}

std::string PageScripts::CallBodyWithLibrary(PageFunction function,
                                             const std::vector<std::string>& arguments) const {
  return library_ + CallBody(function, arguments);
}

const char* PageScripts::Name(PageFunction function) {
  for (const FunctionName& entry : kFunctions) {
    if (entry.function == function) return entry.name;
  }
  throw Error("Unknown page function");
}

}  // namespace vistrel
