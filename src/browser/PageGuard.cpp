/*
 * Points a web context at the guard module's folder and supplies the address fence by two routes:
 * as start-up data whenever a process is about to start, and as a message to running processes
 * from Refresh. Both record the fence's version in sent_, which lets Refresh return early when
 * that version is still current.
 */
#include "browser/PageGuard.h"

#include <glib.h>

#include <memory>

#include "browser/PageGuardMessage.h"
#include "server/AddressFence.h"

namespace vistrel {
namespace {

struct InitializeWebExtensions {
  using Instance = WebKitWebContext;
  using Handler = void();
  static constexpr const char* name = "initialize-web-extensions";
};

std::string Canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&g_free)> text(g_canonicalize_filename(path.c_str(), nullptr),
                                                &g_free);
  return text.get();
}

}  // namespace

std::string PageGuardFolder() {
  // An executable in /usr/bin leads to /usr/bin/../ plus the install folder, which Canonical
  // shortens to a path under /usr. If the link cannot be read or that folder does not exist, the
  // build's folder is used.
  std::unique_ptr<char, decltype(&g_free)> link(g_file_read_link("/proc/self/exe", nullptr),
                                                &g_free);
  if (link) {
    std::unique_ptr<char, decltype(&g_free)> bin(g_path_get_dirname(link.get()), &g_free);
    const std::string installed =
        Canonical(std::string(bin.get()) + "/../" VISTREL_PAGE_GUARD_INSTALL_DIR);
    if (g_file_test(installed.c_str(), G_FILE_TEST_IS_DIR)) return installed;
  }
  return VISTREL_PAGE_GUARD_BUILD_DIR;
}

PageGuard::PageGuard(WebKitWebContext* context, const AddressFence& fence)
    : context_(context), fence_(fence), sent_(fence.version()) {
  webkit_web_context_set_web_extensions_directory(context, PageGuardFolder().c_str());
  starting_ = Connect<InitializeWebExtensions, &PageGuard::Initialize>(context, this);
}

// Runs on the context's signal, connected in the constructor.
void PageGuard::Initialize() {
  // Asked right before each process starts, so it gets the fence of now.
  webkit_web_context_set_web_extensions_initialization_user_data(context_, fence_.ToVariant());
  sent_ = fence_.version();
}

void PageGuard::Refresh() {
  if (fence_.version() == sent_) return;
  sent_ = fence_.version();
  webkit_web_context_send_message_to_all_extensions(
      context_, webkit_user_message_new(kPageGuardMessage, fence_.ToVariant()));
}

}  // namespace vistrel
