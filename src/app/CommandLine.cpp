/*
 * Turns the words after the program's name into one CommandLine value and builds the texts that
 * the command line prints. ParseCommandLine walks the words once from left to right and then
 * checks what depends on the whole line, such as --output without --capture. Every refusal goes
 * through Bad, whose reason BadUsageText can wrap for standard error. Nothing here prints or
 * exits; the caller acts on the returned mode and strings.
 */
#include "app/CommandLine.h"

namespace vistrel {

namespace {

constexpr const char* kOutputOption = "--output";

// A lone "-" and an empty word fail the length test, so both count as plain words.
bool IsOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// Starts from a fresh CommandLine, so an output folder read before the problem is not carried into
// the result.
CommandLine Bad(std::string problem) {
  CommandLine line;
  line.mode = StartMode::BadUsage;
  line.problem = std::move(problem);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool capture = false;
  bool optionsEnded = false;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (optionsEnded || !IsOption(word)) {
      words.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
    } else if (word == "--help" || word == "-h") {
      // Returning at once makes the order matter: "--capture --help" shows the help, but "--bogus
      // --help" is bad usage because the unknown word is met first.
      line.mode = StartMode::Help;
      return line;
    } else if (word == "--version") {
      line.mode = StartMode::Version;
      return line;
    } else if (word == "--capture") {
      capture = true;
    } else if (word == kOutputOption || word.starts_with(std::string(kOutputOption) + "=")) {
      // The optional doubles as the mark that the option was seen, in either of its two spellings.
      if (line.outputFolder) return Bad("--output ist mehrfach angegeben");
      std::string folder;
      if (word == kOutputOption) {
        if (i + 1 == arguments.size()) return Bad("--output braucht einen Ordner");
        // The next word is the folder whatever it looks like, even "--capture"; advancing i keeps
        // the loop from reading it again.
        folder = arguments[++i];
      } else {
        // Skips the 8 characters of the option and the "=", so "--output=/tmp" gives "/tmp" and
        // "--output=" gives an empty folder, refused below.
        folder = word.substr(std::string(kOutputOption).size() + 1);
      }
      if (folder.empty()) return Bad("--output braucht einen Ordner");
      line.outputFolder = folder;
    } else {
      return Bad("unbekannte Option " + word);
    }
  }
  if (!capture) {
    // Decided only after the loop, because --capture may come after --output.
    if (line.outputFolder) return Bad("--output gilt nur zusammen mit --capture");
    // The plain words are not returned for a window start; its caller still has them in argv.
    return line;
  }
  if (words.empty()) return Bad("--capture braucht mindestens eine Adresse");
  line.mode = StartMode::Capture;
  line.addresses = std::move(words);
  return line;
}

std::string UsageText() {
  return "Aufruf: vistrel [--capture ADRESSE... [--output ORDNER]]\n"
         "\n"
         "Macht Snapshots von Webseiten. Ohne Optionen startet Vistrel mit seinem\n"
         "Fenster und dem HTTP-Dienst.\n"
         "\n"
         "  --capture ADRESSE...  nimmt jede Adresse mit den aktuellen Einstellungen\n"
         "                        auf (Größen, ganze Seitenhöhe, Filter, Formate,\n"
         "                        Benennung) und gibt für jedes geschriebene\n"
         "                        Vorschaubild seinen Pfad aus; ohne Fenster und\n"
         "                        ohne HTTP-Dienst\n"
         "  --output ORDNER       schreibt die Dateien nach ORDNER statt nach\n"
         "                        SaveDirectory\n"
         "  -h, --help            zeigt diese Hilfe\n"
         "  --version             zeigt die Version\n"
         "\n"
         "Ohne Anzeige (weder DISPLAY noch WAYLAND_DISPLAY gesetzt) startet Vistrel\n"
         "einen eigenen virtuellen Bildschirm (Xvfb).\n"
         "\n"
         "Exit-Status: 0 alle Adressen aufgenommen, 1 mindestens eine Adresse\n"
         "fehlgeschlagen, 2 falscher Aufruf.\n";
}

std::string VersionText() { return std::string("Vistrel ") + VISTREL_VERSION + "\n"; }

std::string BadUsageText(const std::string& problem) {
  return "vistrel: " + problem + "\nMehr mit: vistrel --help\n";
}

std::string CaptureFailureText(const std::string& address, const std::string& reason) {
  return "vistrel: " + address + ": " + reason + "\n";
}

// The number is printed as passed, so callers count from 1: 2 and 5 give "[2/5] " before the
// address.
std::string CaptureProgressText(std::size_t number, std::size_t count, const std::string& address) {
  return "[" + std::to_string(number) + "/" + std::to_string(count) + "] " + address + "\n";
}

}  // namespace vistrel
