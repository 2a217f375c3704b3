#pragma once

#include <sigc++/sigc++.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/GSignal.h"
#include "base/ReadyState.h"
#include "browser/FrameLoads.h"
#include "browser/LoadFailure.h"
#include "browser/PageScripts.h"

namespace vistrel {

// Follows the view's loads: the ready state, the frames that still load,
// WebKit's error page after a failed load, the end of the page's process,
// and the load timeout. What happens is told by its signals.
//
// The ready state is Complete only when the main document and every frame
// in it have finished: a frame that navigates after the page was complete
// takes the state back until its new document has loaded.
//
// Made with std::make_shared: a handler keeps the tracker while it runs, so
// that a signal's receiver may end the engine.
class LoadTracker : public sigc::trackable, public std::enable_shared_from_this<LoadTracker> {
 public:
  // navigationsHeld tells whether a capture holds the page as it is; a load
  // timeout that runs out meanwhile waits for NavigationsReleased.
  LoadTracker(WebKitWebView* view, const PageScripts& scripts,
              std::function<bool()> navigationsHeld);
  ~LoadTracker();
  LoadTracker(const LoadTracker&) = delete;
  LoadTracker& operator=(const LoadTracker&) = delete;

  // The ready state as the host sees it: frames still loading keep a
  // finished main document from being complete.
  ReadyState state() const;
  // Grows whenever the view shows another document.
  unsigned documentSerial() const { return documentSerial_; }
  // Asked at the start of each load, in seconds (0: no limit); see
  // BrowserEngine::setLoadTimeoutSource.
  void setTimeoutSource(std::function<int()> seconds) { timeoutSource_ = std::move(seconds); }

  // The engine asked the view for a load.
  void NoteLoadRequested();
  // A navigation of the page or a frame in it goes on; frames count it as
  // loading until it shows itself.
  void LetGo(const std::string& uri);
  // The page's own response was refused as a download: its load fails as no
  // page.
  void NotePageRefused() { pageRefused_ = true; }
  // The page policy stopped a navigation to an address it may not reach:
  // the load fails.
  void AddressRefused(const std::string& uri);
  void NavigationsReleased();

  // A load of the page itself (not the error page) started; its address.
  sigc::signal<void(const std::string&)> started;
  // A new document has been committed; its address.
  sigc::signal<void(const std::string&)> committed;
  // The main document's load is over (the ready state is Complete).
  sigc::signal<void()> completed;
  // Load progress in percent, 1 to 100, while the page loads.
  sigc::signal<void(int)> progressed;
  // A load of the page failed, as (address, reason).
  sigc::signal<void(const std::string&, const std::string&, LoadFailure)> failed;
  // The page's process ended; told after failed.
  sigc::signal<void(const std::string&)> processEnded;
  // A load still going at the load timeout has been stopped; its address.
  sigc::signal<void(const std::string&)> timedOut;
  // The ready state differs from the one last told: a load moved on, or
  // the last frame of a complete page finished.
  sigc::signal<void(ReadyState)> stateChanged;

 private:
  // The resource that brings a frame's document, watched until it ends.
  struct TrackedResource {
    LoadTracker& tracker;
    std::uint64_t id;
    SignalConnection finished;
    SignalConnection failed;
    // Each ends the tracking, which frees this object: nothing of it is
    // touched afterwards.
    void Finished() { tracker.ResourceEnded(id); }
    void Failed(GError*) { tracker.ResourceEnded(id); }
  };

  void LoadChanged(WebKitLoadEvent event);
  gboolean LoadFailed(WebKitLoadEvent event, const char* uri, GError* error);
  void Terminated(WebKitWebProcessTerminationReason reason);
  void Progress(GParamSpec*);
  void ResourceStarted(WebKitWebResource* resource, WebKitURIRequest* request);
  void FrameMessage(WebKitJavascriptResult* message);
  void ResourceEnded(std::uint64_t id);

  void Complete();
  void ForgetFrames();
  // Brings the settle and load timers in line with the current state.
  void Sync();
  void RestartTimeout();
  void StartTimeout();
  void TimedOut();

  struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
  };

  WebKitWebView* view_;
  std::function<bool()> navigationsHeld_;
  std::vector<SignalConnection> connections_;
  std::unique_ptr<WebKitUserScript, UserScriptUnref> frameScript_;

  ReadyState readyState_ = ReadyState::Uninitialized;
  ReadyState toldState_ = ReadyState::Uninitialized;  // by stateChanged
  unsigned documentSerial_ = 0;
  FrameLoads frames_;
  std::map<std::uint64_t, std::unique_ptr<TrackedResource>> trackedResources_;
  std::uint64_t nextResourceId_ = 1;
  sigc::connection settleTimer_;
  bool errorPageFollows_ = false;
  bool pageRefused_ = false;  // the loading page's own response was refused
  sigc::connection errorPageWait_;
  std::function<int()> timeoutSource_;
  int timeoutSeconds_ = 0;  // of the timer running
  sigc::connection timeoutTimer_;
  bool timeoutDue_ = false;  // ran out while navigations were held
};

}  // namespace vistrel
