// Loaded by the engine into every page process: refuses each request a page
// makes (images, scripts, styles, frames, fetches and their redirects) to
// an address behind the fence the program hands over, before it leaves the
// process, and tells the view which process its page is in. Navigations
// are the page policy's; this catches what it never sees.
#include <glib.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <exception>
#include <memory>
#include <optional>

#include "browser/PageGuardMessage.h"
#include "server/AddressFence.h"
#include "server/HostAddresses.h"

namespace {

using vistrel::AddressFence;

// The fence of this process, owned by the extension object: the process
// keeps one extension for its whole life.
struct ProcessFence {
  AddressFence fence;
};

void FreeFence(gpointer data) { delete static_cast<ProcessFence*>(data); }

gboolean SendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer data) {
  const auto* guard = static_cast<const ProcessFence*>(data);
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri) return FALSE;
  try {
    return guard->fence.RefusesResolved(uri, vistrel::LookUpHost) ? TRUE : FALSE;
  } catch (const std::exception& e) {
    // No answer is no permission: the request does not go out.
    g_warning("vistrel page guard: %s", e.what());
    return TRUE;
  }
}

void PageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  // The page goes before the extension, which lives as long as the process.
  g_signal_connect(page, "send-request", G_CALLBACK(SendRequest), data);
  // The view watches this process's size from outside, where the page's
  // scripts cannot keep it from looking.
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(vistrel::kPageProcessMessage,
                              g_variant_new_int32(static_cast<gint32>(getpid()))),
      nullptr, nullptr, nullptr);
}

gboolean MessageReceived(WebKitWebExtension*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), vistrel::kPageGuardMessage) != 0) {
    return FALSE;
  }
  auto* guard = static_cast<ProcessFence*>(data);
  if (auto fence = AddressFence::FromVariant(webkit_user_message_get_parameters(message))) {
    // A message sent before this process started may arrive after the
    // fence it was given at its start.
    if (fence->version() >= guard->fence.version()) guard->fence = std::move(*fence);
  }
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  auto fence = AddressFence::FromVariant(const_cast<GVariant*>(data));
  // Without the program's fence this process is no page process of ours.
  if (!fence) return;
  auto* guard = new ProcessFence{std::move(*fence)};
  g_object_set_data_full(G_OBJECT(extension), "vistrel-page-guard", guard, &FreeFence);
  g_signal_connect(extension, "page-created", G_CALLBACK(PageCreated), guard);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(MessageReceived), guard);
}
