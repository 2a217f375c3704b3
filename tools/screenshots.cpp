// Starts the whole program with settings of its own, shows every view and
// dialog through the program's commands, and writes a PNG of each window.
// Usage: vistrel-screenshots <folder>. scripts/screenshots.sh runs it.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <gtkmm.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "app/AboutDialog.h"
#include "app/CommandSet.h"
#include "app/MainWindow.h"
#include "app/OptionsDialog.h"
#include "app/Program.h"
#include "browser/BrowserEngine.h"
#include "snapshot/SnapshotEngine.h"
#include "support/MainLoop.h"

namespace {

using vistrel::NavigationButton;
using vistrel::ReadyState;

// A page that shows what the browser view is for; its header colour tells
// when the web view has painted it.
constexpr const char* kPage = R"(<!DOCTYPE html>
<html lang="de"><head><meta charset="utf-8"><title>Beispielseite</title>
<style>
  body { margin: 0; font-family: "DejaVu Sans", sans-serif; color: #222; background: #f6f7f9; }
  header { background: #1c5f9e; color: white; padding: 18px 24px; }
  header h1 { margin: 0; font-size: 26px; }
  header p { margin: 4px 0 0; opacity: 0.85; }
  main { display: flex; gap: 14px; padding: 18px 24px; flex-wrap: wrap; }
  .card { background: white; border: 1px solid #d5d9e0; border-radius: 6px; padding: 12px;
          width: 150px; }
  .card div { height: 60px; border-radius: 4px; margin-bottom: 8px; }
  .card h2 { font-size: 15px; margin: 0 0 4px; }
  .card p { font-size: 12px; margin: 0; color: #555; }
</style></head>
<body>
<header><h1>Beispielseite</h1><p>Eine kleine Seite vom eigenen Rechner</p></header>
<main>
  <section class="card"><div style="background:#e8a33c"></div><h2>Vorschau</h2>
    <p>Die Seite wird geladen und als Bild gespeichert.</p></section>
  <section class="card"><div style="background:#3c9e6b"></div><h2>Miniatur</h2>
    <p>Das Bild wird verkleinert und als JPEG, PNG, BMP oder GIF geschrieben.</p></section>
  <section class="card"><div style="background:#9e3c6b"></div><h2>Stapel</h2>
    <p>Eine Liste von Adressen wird der Reihe nach abgearbeitet.</p></section>
</main>
</body></html>
)";
constexpr guint32 kHeaderColour = 0x1c5f9e;

const char* const kBatchAddresses[] = {
    "https://example.com/",    "https://example.org/news/",        "https://example.net/produkte/",
    "www.example.com/kontakt", "https://example.org/archiv/2026/",
};

// Serves the page at / on 127.0.0.1, each request on a worker thread
// so the main loop stays free for the browser. A fixed port keeps the
// addresses in the pictures, and so the pictures, the same from run to run.
class PageServer {
 public:
  PageServer() : service_(g_threaded_socket_service_new(4)) {
    for (const guint16 wanted : {guint16(8642), guint16(0)}) {
      GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
      GSocketAddress* address = g_inet_socket_address_new(loopback, wanted);
      GSocketAddress* bound = nullptr;
      const gboolean added =
          g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                        G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
      g_object_unref(address);
      g_object_unref(loopback);
      if (added) {
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
        break;
      }
    }
    if (port_ == 0) throw std::runtime_error("cannot listen on 127.0.0.1");
    g_signal_connect(service_, "run", G_CALLBACK(&PageServer::Answer), nullptr);
    g_socket_service_start(service_);
  }
  ~PageServer() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  static gboolean Answer(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                         gpointer) {
    GIOStream* stream = G_IO_STREAM(connection);
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      const gssize got = g_input_stream_read(g_io_stream_get_input_stream(stream), buffer,
                                             sizeof buffer, nullptr, nullptr);
      if (got <= 0) break;
      head.append(buffer, std::size_t(got));
    }
    // Only the page itself, with or without a query (the batch's lines);
    // the browser's other requests get nothing.
    const bool page = head.rfind("GET / ", 0) == 0 || head.rfind("GET /?", 0) == 0;
    const std::string body = page ? kPage : "";
    const std::string reply = std::string(page ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                              "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    g_output_stream_write_all(g_io_stream_get_output_stream(stream), reply.data(), reply.size(),
                              nullptr, nullptr, nullptr);
    g_io_stream_close(stream, nullptr, nullptr);
    return TRUE;
  }

  GSocketService* service_;
  int port_ = 0;
};

using ::vistrel::testing::RunFor;

// A window that never gets there is an error, not a picture.
void RunUntil(const std::function<bool()>& condition, const char* what) {
  if (!::vistrel::testing::RunUntil(condition, 30000)) {
    throw std::runtime_error(std::string("timed out: ") + what);
  }
}

Cairo::RefPtr<Cairo::ImageSurface> Render(Gtk::Widget& widget) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, widget.get_allocated_width(),
                                             widget.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgb(1, 1, 1);
  cr->paint();
  gtk_widget_draw(widget.gobj(), cr->cobj());
  surface->flush();
  return surface;
}

guint32 Pixel(const Cairo::RefPtr<Cairo::ImageSurface>& surface, int x, int y) {
  const auto* row = surface->get_data() + y * surface->get_stride();
  return reinterpret_cast<const guint32*>(row)[x] & 0xffffff;
}

// Waits until the window is on screen, laid out and has painted itself
// since the last change.
void Settle(Gtk::Window& window) {
  RunUntil([&] { return window.get_mapped(); }, "window shown");
  bool drawn = false;
  auto watch = window.signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        drawn = true;
        return false;
      },
      true);
  window.queue_resize();
  window.queue_draw();
  RunUntil([&] { return drawn; }, "window drawn");
  watch.disconnect();
  // Size changes and icon loads land in idle handlers after the first paint.
  RunUntil([] { return !g_main_context_pending(nullptr); }, "idle");
}

// No window manager runs on the virtual screen, so the frame with the
// window's title is drawn here, in the grey of the stock theme's title bars.
Cairo::RefPtr<Cairo::ImageSurface> Framed(Gtk::Window& window) {
  const auto content = Render(window);
  const int width = content->get_width();
  const int height = content->get_height();
  constexpr int kBar = 32;
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width + 2, height + kBar + 1);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgb(0.70, 0.70, 0.69);
  cr->paint();
  auto shade = Cairo::LinearGradient::create(0, 1, 0, kBar);
  shade->add_color_stop_rgb(0, 0.93, 0.93, 0.92);
  shade->add_color_stop_rgb(1, 0.87, 0.87, 0.86);
  cr->set_source(shade);
  cr->rectangle(1, 1, width, kBar - 1);
  cr->fill();
  auto title = window.create_pango_layout(window.get_title());
  Pango::AttrList bold;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  bold.insert(weight);
  title->set_attributes(bold);
  int textWidth = 0;
  int textHeight = 0;
  title->get_pixel_size(textWidth, textHeight);
  cr->set_source_rgb(0.18, 0.20, 0.21);
  cr->move_to(1 + (width - textWidth) / 2.0, (kBar - textHeight) / 2.0);
  title->show_in_cairo_context(cr);
  cr->set_source(content, 1, kBar);
  cr->paint();
  surface->flush();
  return surface;
}

void Save(Gtk::Window& window, const std::string& folder, const std::string& name) {
  Settle(window);
  const std::string path = folder + "/" + name;
  Framed(window)->write_to_png(path);
  std::printf("%s (%dx%d)\n", path.c_str(), window.get_allocated_width(),
              window.get_allocated_height());
}

// A menu of the menu bar, opened below its title as a click opens it; the
// picture shows the menu alone.
void SaveMenu(vistrel::Program& program, int index, const std::string& folder,
              const std::string& name) {
  auto* title = static_cast<Gtk::MenuItem*>(program.window().menuBar().get_children().at(index));
  Gtk::Menu* menu = title->get_submenu();
  menu->popup_at_widget(title, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST, nullptr);
  RunUntil([&] { return menu->get_mapped(); }, "menu shown");
  RunFor(300);
  Gtk::Widget& popup = *menu->get_toplevel();
  Render(popup)->write_to_png(folder + "/" + name);
  std::printf("%s/%s (%dx%d)\n", folder.c_str(), name.c_str(), popup.get_allocated_width(),
              popup.get_allocated_height());
  menu->popdown();
  RunUntil([&] { return !menu->get_mapped(); }, "menu closed");
}

// Waits until the web view shows the page at its current size; after a
// resize it stays empty until the web process has painted again.
void WaitForPage(vistrel::Program& program) {
  Gtk::Widget& view = program.browser().widget();
  gint64 lastLook = 0;
  RunUntil(
      [&] {
        // Drawing the view is costly, so look only now and then.
        if (g_get_monotonic_time() - lastLook < 100000) return false;
        lastLook = g_get_monotonic_time();
        if (view.get_allocated_width() < 100 || view.get_allocated_height() < 100) return false;
        const auto picture = Render(view);
        return Pixel(picture, view.get_allocated_width() / 2, 10) == kHeaderColour &&
               Pixel(picture, view.get_allocated_width() - 5, 10) == kHeaderColour;
      },
      "page painted");
}

// Shows a modal dialog through its command and runs work once it is on
// screen, then close. The dialog's own loop may start inside Execute or
// after it, so the work waits on a timer that runs in either loop.
void WhileModal(vistrel::Command& command, Gtk::Window& dialog, const std::function<void()>& work,
                const std::function<void()>& close) {
  std::exception_ptr failure;
  bool done = false;
  Glib::signal_timeout().connect(
      [&] {
        if (!dialog.get_mapped()) return true;
        try {
          work();
        } catch (...) {
          failure = std::current_exception();
        }
        close();
        done = true;
        return false;
      },
      50);
  command.Execute();
  RunUntil([&] { return done; }, "dialog shown");
  RunUntil([&] { return !dialog.get_visible(); }, "dialog closed");
  if (failure) std::rethrow_exception(failure);
}

// The window opens at its default size, as on a first start.
void WriteSettings(const std::string& home, const std::string& saveDir,
                   const std::string& language = "") {
  const std::string folder = home + "/Quentara Ltd.";
  g_mkdir_with_parents(folder.c_str(), 0700);
  const std::string ini = "[Config]\nSaveDirectory=sz:" + saveDir + "/\nLoglevel=dword:5\n" +
                          (language.empty() ? "" : "Language=sz:" + language + "\n") +
                          "[State]\nleft=dword:0\ntop=dword:0\nActivePage=sz:BrowserPage\n"
                          "LogWindowVisible=dword:0\n";
  if (!g_file_set_contents((folder + "/Vistrel.ini").c_str(), ini.c_str(), -1, nullptr)) {
    throw std::runtime_error("cannot write the settings");
  }
}

// Starts the program's window and lets the start-up timer switch the
// clipboard monitor on, as after a real start.
void StartShowing(vistrel::Program& program) {
  // The pictures need no HTTP service, and it must not take a port here.
  program.commands().startHttpService = nullptr;
  program.window().show();
  Settle(program.window());
  RunFor(1300);
}

// Browser view: the address typed into the address bar and Go clicked.
// Loading a page captures it, and the caption takes the page's title once
// the capture is done. Should the load end on another page (seen once: an
// empty one), the address is sent again.
void ShowPage(vistrel::Program& program, const std::string& url) {
  bool shown = false;
  for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
    program.window().addressEntry().set_text(url);
    g_signal_emit_by_name(program.window().navigationButton(NavigationButton::Go).gobj(),
                          "clicked");
    shown = ::vistrel::testing::RunUntil(
        [&] {
          return program.browser().LocationURL() == url &&
                 program.browser().readyState() == ReadyState::Complete &&
                 program.window().get_title() == "Beispielseite" &&
                 !program.snapshots().Capturing();
        },
        10000);
  }
  if (!shown) throw std::runtime_error("the page did not load");
  Settle(program.window());
  WaitForPage(program);
}

// Every view and dialog of the German interface.
void ShootGerman(const std::string& out, const std::string& url) {
  vistrel::Program program;
  StartShowing(program);
  ShowPage(program, url);
  Save(program.window(), out, "main-browser.png");

  program.commands().XPShowBatch.Execute();
  std::string batch;
  for (const char* address : kBatchAddresses) batch += std::string(address) + "\n";
  program.window().batchList().get_buffer()->set_text(batch);
  Save(program.window(), out, "main-batch.png");

  // The open log panel takes its room from the page and the task pane; the
  // batch view, whose run bar is longest, shows whether the pane still fits.
  program.commands().XPToggleLogr.Execute();
  RunUntil([&] { return program.window().logView().get_buffer()->get_line_count() > 3; },
           "log lines");
  Save(program.window(), out, "main-batch-log.png");
  program.commands().XPShowBrowser.Execute();
  Settle(program.window());
  WaitForPage(program);
  Save(program.window(), out, "main-log.png");
  program.commands().XPToggleLogr.Execute();

  SaveMenu(program, 0, out, "menu-file.png");

  // A batch of pages from the own server, one address that cannot load,
  // under way with its marks, its progress and the gallery, then ended.
  program.commands().XPShowBatch.Execute();
  std::string run;
  for (const char* page : {"start", "produkte", "kontakt", "archiv", "news", "hilfe"}) {
    run += url + "?seite=" + page + "\n";
  }
  run += "http://127.0.0.1:9/\n";
  program.window().batchList().get_buffer()->set_text(run);
  program.commands().XPCreateSnapshots.Execute();
  RunUntil([&] { return program.window().gallery().size() >= 3; }, "three lines captured");
  Save(program.window(), out, "main-batch-running.png");
  RunUntil([&] { return !program.window().batch().running(); }, "batch ended");
  Save(program.window(), out, "main-batch-done.png");
  program.commands().XPShowBrowser.Execute();

  WhileModal(
      program.commands().XPShowOptions, program.optionsDialog(),
      [&] {
        const char* names[] = {"options-browser.png", "options-thumbnails.png",
                               "options-advanced.png"};
        for (int page = 0; page < 3; ++page) {
          program.optionsDialog().tabs().set_current_page(page);
          Save(program.optionsDialog(), out, names[page]);
        }
      },
      [&] { program.optionsDialog().cancelButton().clicked(); });

  WhileModal(
      program.commands().HelpAbout, program.aboutDialog(),
      [&] { Save(program.aboutDialog(), out, "about.png"); },
      [&] { program.aboutDialog().okButton().clicked(); });

  // The list was never saved; a new one closes without the question.
  program.commands().FileNew.Execute();
  program.window().close();
  RunFor(200);
}

// The main window with the English module, which the build puts beside
// this tool.
void ShootEnglish(const std::string& out, const std::string& url) {
  vistrel::Program program;
  StartShowing(program);
  ShowPage(program, url);
  Save(program.window(), out, "main-browser-en.png");
  program.window().close();
  RunFor(200);
}

void Shoot(const std::string& out, const std::string& home) {
  PageServer server;
  ShootGerman(out, server.Url());
  WriteSettings(home, home + "/thumbs", "en");
  ShootEnglish(out, server.Url());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  // Settings, caches and saved images go to a folder of our own, so the
  // pictures show defaults and the user's own settings stay untouched. Its
  // name is fixed because the pictures show it.
  const std::string home = std::string(g_get_tmp_dir()) + "/vistrel-screenshots";
  const std::string remove = "rm -rf '" + home + "'";
  if (std::system(remove.c_str()) != 0 || g_mkdir_with_parents(home.c_str(), 0700) != 0) {
    std::fprintf(stderr, "vistrel-screenshots: cannot make %s\n", home.c_str());
    return 1;
  }
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
    setenv(variable, home.c_str(), 1);
  }
  int status = 0;
  try {
    if (!gtk_init_check(&argc, &argv)) throw std::runtime_error("no display");
    Gtk::Main::init_gtkmm_internals();
    g_mkdir_with_parents(out.c_str(), 0755);
    g_mkdir_with_parents((home + "/thumbs").c_str(), 0700);
    WriteSettings(home, home + "/thumbs");
    Shoot(out, home);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vistrel-screenshots: %s\n", error.what());
    status = 1;
  }
  if (std::system(remove.c_str()) != 0) status = 1;
  return status;
}
