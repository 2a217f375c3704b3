// The page processes' guard module against pages served on loopback: what a
// page asks of an address behind the fence never leaves its process.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <string>

#include "browser/BrowserEngine.h"
#include "server/AddressFence.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"

namespace vistrel {
namespace {

using testing::LoopbackServer;
using testing::RunUntil;

// A page on one server whose images, style and script point at a second
// one, which stands in for the service: with the service fenced off, none
// of them reaches it, the page's own image still loads, and the fence's
// change reaches the process that was running already.
TEST(PageGuardTest, SubresourcesForTheServiceNeverLeaveThePageProcess) {
  LoopbackServer pages;
  LoopbackServer service;
  const std::string png(
      "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx"
      "\x9c\x63\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae\x42\x60\x82",
      67);
  pages.Serve("/own.png", {200, "image/png", png, {}});
  service.Serve("/img.png", {200, "image/png", png, {}});
  const std::string at = "127.0.0.1:" + std::to_string(service.port());
  // The same address in spellings the engine reads as it, and a redirect
  // from the page's own server to it.
  pages.Serve("/moved.png", {302, "text/html", "", {{"Location", "http://" + at + "/moved"}}});
  const std::string parts = "<img src='http://" + at +
                            "/img.png'>"
                            "<img src='http://127.1:" +
                            std::to_string(service.port()) +
                            "/a'>"
                            "<img src='http://localhost:" +
                            std::to_string(service.port()) +
                            "/b'><link rel=stylesheet href='http://" + at +
                            "/c.css'>"
                            "<script src='http://" +
                            at +
                            "/d.js'></script>"
                            "<img src='/moved.png'><img src='/own.png'>";
  pages.ServeHtml("/first.html", "<!DOCTYPE html><title>first</title>" + parts);
  pages.ServeHtml("/second.html", "<!DOCTYPE html><title>second</title>" + parts);

  AddressFence fence;
  Gtk::Window window;
  BrowserEngine engine(PageLimits{}, Compositing::Accelerated, &fence);
  window.add(engine.widget());
  window.show_all();

  // Before the fence names the service, the page reaches it: the process
  // runs the guard from here on with nothing behind the fence.
  engine.Navigate(pages.Url("/first.html"));
  ASSERT_TRUE(RunUntil([&] { return service.WasRequested("/img.png"); }, 30000));
  ASSERT_TRUE(RunUntil([&] { return engine.readyState() == ReadyState::Complete; }, 30000));

  const std::size_t asked = service.Requests().size();
  fence.SetService(service.port(), {});
  engine.Navigate(pages.Url("/second.html"));
  // The load event waits for every image, style and script of the page.
  ASSERT_TRUE(RunUntil(
      [&] {
        return engine.readyState() == ReadyState::Complete && engine.LocationName() == "second";
      },
      30000));
  const auto requests = pages.Requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/own.png"), 2)
      << ::testing::PrintToString(requests);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/moved.png"), 2)
      << ::testing::PrintToString(requests);
  EXPECT_EQ(service.Requests().size(), asked) << ::testing::PrintToString(service.Requests());
}

}  // namespace
}  // namespace vistrel
