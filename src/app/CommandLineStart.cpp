#include "app/CommandLineStart.h"

#include <glib.h>
#include <gtkmm/main.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/CaptureEnvironment.h"
#include "app/CommandLine.h"
#include "app/CommandLineTexts.h"
#include "app/ErrorWording.h"
#include "app/OneShotCapture.h"
#include "app/PrivateDisplay.h"
#include "app/Program.h"
#include "base/Error.h"
#include "base/Log.h"
#include "intake/AddressList.h"
#include "intake/InstanceGuard.h"
#include "settings/Settings.h"

namespace vistrel {

namespace {

// The texts of a start that has no window yet, chosen as the program
// chooses them: the system's languages, then a stored Language setting.
// Reading the settings needs no display.
Localization StartTexts(Settings& settings) {
  return StartupLocalization(settings, SystemLanguages());
}

Localization StartTexts() {
  Settings settings;
  return StartTexts(settings);
}

// A rejected second start asks its user to confirm in a message box; on a
// screen nobody sees, nobody would. So without a display, a second start
// hands its parameters over and ends before any screen is made.
bool HandedOverWithoutDisplay(const Localization& texts, int argc, char** argv) {
  try {
    InstanceGuard probe(InstanceSocketPath(ExecutablePath()));
    if (!probe.rejected()) return false;
    std::fprintf(stderr, "%s\n", texts.Text(StringId::HandedOverWithoutDisplay).c_str());
    probe.HandOver(EncodeCommandLine(argc, argv));
  } catch (const Error& error) {
    std::fprintf(stderr, "%s\n", WordedError(texts, error).value_or(error.what()).c_str());
  }
  return true;
}

int StartWindow(int argc, char** argv) {
  std::optional<PrivateDisplay> display;
  if (!HasDisplay()) {
    const Localization texts = StartTexts();
    if (HandedOverWithoutDisplay(texts, argc, argv)) return 0;
    try {
      WordErrors(texts, [&display] { display.emplace(); });
    } catch (const Error& error) {
      std::fprintf(stderr, "vistrel: %s\n", error.what());
      return 1;
    }
    display->MakeCurrent();
    std::fprintf(stderr, "%s\n",
                 FormatMessage(texts.Text(StringId::NoDisplayOwnXvfb), display->name()).c_str());
  }
  return RunProgram(argc, argv);
}

// The bytes of an address list: a file, or standard input for "-".
std::string ReadAddressInput(const std::string& name) {
  if (name != "-") {
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(name.c_str(), &contents, &length, &error)) {
      const std::string message = error ? error->message : name;
      g_clear_error(&error);
      throw Error(message);
    }
    std::string bytes(contents, length);
    g_free(contents);
    return bytes;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Error(g_strerror(errno));
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

int StartCaptures(const CommandLine& line) {
  // Only what is wrong reaches standard error; the capture steps stay out
  // of a script's way. First made, so that a damaged setting read for the
  // texts is reported too.
  Logger logger;
  logger.setLevelSource([] { return 1; });
  Settings settings;
  const Localization texts = StartTexts(settings);
  // A failed address is named with its reason in the interface's language.
  logger.setErrorWording([&texts](const std::exception& e) { return WordedError(texts, e); });
  // The views are drawn in software unless compositing is asked for; then
  // nothing here uses OpenGL, and the screen need not offer it.
  const bool compositing = settings.GetAcceleratedCompositing();
  std::optional<PrivateDisplay> display;
  try {
    WordErrors(texts, [&display, compositing] {
      if (!HasDisplay()) {
        display.emplace(compositing ? PrivateDisplay::OpenGl::Offered
                                    : PrivateDisplay::OpenGl::Left);
        display->MakeCurrent();
      }
    });
  } catch (const Error& error) {
    std::cerr << "vistrel: " << error.what() << '\n';
    return ExitCode(ExitStatus::CaptureFailed);
  }
  ApplyMissing(CaptureEnvironment({.compositing = compositing,
                                   .ownDisplay = display.has_value(),
                                   .sessionBusKnown = SessionBusKnown()}));
  g_set_prgname("vistrel");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "vistrel: " << texts.Text(StringId::DisplayUnopenable) << '\n';
    return ExitCode(ExitStatus::CaptureFailed);
  }
  Gtk::Main::init_gtkmm_internals();
  if (line.outputFolder) settings.OverrideSaveDirectory(*line.outputFolder);
  std::vector<std::string> addresses = line.addresses;
  if (line.inputFile) {
    // The addresses of the file follow those given as words.
    try {
      for (std::string& address : AddressLines(ReadAddressInput(*line.inputFile))) {
        addresses.push_back(std::move(address));
      }
    } catch (const Error& error) {
      std::cerr << "vistrel: "
                << FormatArguments(texts.Text(StringId::InputUnreadable),
                                   {*line.inputFile, error.what()})
                << '\n';
      return ExitCode(ExitStatus::BadUsage);
    }
  }
  OneShotChoices choices{line.options, line.json, line.failOnPageError};
  OneShotCapture capture(settings, texts, std::cout, std::cerr, isatty(STDERR_FILENO) == 1,
                         OneShotCapture::kLoadLimitMs, line.jobs, std::move(choices));
  return ExitCode(capture.Run(addresses));
}

}  // namespace

int StartFromCommandLine(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.mode) {
    case StartMode::Help:
      std::cout << UsageText(StartTexts());
      return ExitCode(ExitStatus::Success);
    case StartMode::Version:
      std::cout << VersionText();
      return ExitCode(ExitStatus::Success);
    case StartMode::BadUsage:
      std::cerr << BadUsageText(StartTexts(), line.problem);
      return ExitCode(ExitStatus::BadUsage);
    case StartMode::Capture:
      return StartCaptures(line);
    case StartMode::Window:
      break;
  }
  return StartWindow(argc, argv);
}

}  // namespace vistrel
