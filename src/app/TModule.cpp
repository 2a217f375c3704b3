/*
 * Fills the commands with caption, hint, shortcut and icon, and runs two actions of the module's
 * own: toggling the clipboard monitor and the delayed start of the services. The member
 * initialisers create the commands through add before the constructor body runs, so that body can
 * set handlers and look up names. The real effects lie in the callbacks startHttpService and
 * switchClipboardMonitor, which are skipped while unset. The toggle and the timer step both pass
 * on the checked state of XPToggleClipboardMonitor.
 */
#include "app/TModule.h"

#include "app/CommandImages.h"
#include "app/Error.h"

namespace vistrel {

TModule* Module = nullptr;

namespace {

// One row per command; name is the key for command(). A hint may hold two texts parted by a bar
// and is handed on unsplit.
struct CommandText {
  const char* name;
  const char* caption;
  const char* hint;
  const char* shortcut;
  int image;
};

// Captions, hints, shortcuts and images of every command.
constexpr CommandText kCommandTexts[] = {
    {"XPFileNew", "Neue Batchdatei anlegen", "Neu|Neue Datei erstellen", "<Control>n", 6},
    {"XPFileOpen", "Batchdatei öffnen", "Öffnen|Datei öffnen", "<Control>o", 7},
    {"XPFileSave", "Batchdatei speichern", "Speichern|Aktuelle Datei speichern", "<Control>s", 8},
    {"XPEditCut", "Markierten Text ausschneiden",
     "Ausschneiden|Markiertes Objekt in die Zwischenablage verschieben", "<Control>x", 0},
    {"XPEditCopy", "Markierten Text kopieren",
     "Kopieren|Markiertes Objekt in die Zwischenablage kopieren", "<Control>c", 1},
    {"XPEditPaste", "Inhalt der Zwischenablage einfügen",
     "Einfügen|Inhalt der Zwischenablage einfügen", "<Control>v", 2},
    {"XPShowBrowser", "Zur Browseranzeige wechseln", "Zur Browseranzeige wechseln", "", 29},
    {"XPShowBatch", "Zum Batchmodus wechseln", "", "", 19},
    {"XPToggleLogr", "Logfenster anzeigen", "", "", 20},
    {"XPShowOptions", "Optionen bearbeiten", "", "", 30},
    {"XPToggleClipboardMonitor", "Zwischenablage Monitor einschalten", "", "", 2},
    {"XPCreateSnapshot", "Snapshot erstellen", "", "", 25},
    {"XPCreateSnapshots", "Snapshots erstellen", "", "", 25},
    {"FileNew", "Neu", "Neu|Neue Datei erstellen", "<Control>n", 6},
    {"FileOpen", "Öffnen", "Öffnen|Datei öffnen", "<Control>o", 7},
    {"FileSave", "Speichern", "Speichern|Aktuelle Datei speichern", "<Control>s", 8},
    {"FileSaveAs", "Speichern unter", "Speichern unter|Datei unter einem anderen Namen speichern",
     "", -1},
    {"FileExit", "Beenden", "Beenden|Programm beenden", "", -1},
    {"EditCut", "&Ausschneiden",
     "Ausschneiden|Markiertes Objekt in die Zwischenablage verschieben", "<Control>x", 0},
    {"EditCopy", "&Kopieren", "Kopieren|Markiertes Objekt in die Zwischenablage kopieren",
     "<Control>c", 1},
    {"EditPaste", "&Einfügen", "Einfügen|Inhalt der Zwischenablage einfügen", "<Control>v", 2},
    {"ShowOptions", "Optionen", "Optionen|Optionen bearbeiten", "", 30},
    {"HelpAbout", "Info ...",
     "Info ...|Anzeige von Programminformationen, Versionsnummer und Copyright-Vermerk", "", -1},
    {"ShowBrowser", "Zur Browseranzeige wechseln", "", "", 29},
    {"ShowBatch", "Zum Batchmodus wechseln", "", "", 19},
    {"ToggleClipboardMonitor", "Zwischenablage Monitor einschalten", "", "", 2},
};

}  // namespace

// Names must be unique: emplace keeps the first entry of a key, so a second Command of that name
// would be destroyed and the returned reference would dangle. The map holds pointers, so earlier
// references survive later additions. order_ keeps the order of creation, which the map, sorted by
// name, loses.
Command& TModule::add(const std::string& name) {
  auto command = std::make_unique<Command>(name);
  Command& ref = *command;
  commands_.emplace(name, std::move(command));
  order_.push_back(name);
  return ref;
}

TModule::TModule() {
  XPShowBrowser.setGroup(1, &viewGroup_);
  XPShowBatch.setGroup(1, &viewGroup_);
  Timer1.setOnTimer([this] { Timer1Timer(); });
  // Both commands run the same handler, so there is one checked state, held by
  // XPToggleClipboardMonitor.
  XPToggleClipboardMonitor.setOnExecute([this] { XPToggleClipboardMonitorExecute(); });
  ToggleClipboardMonitor.setOnExecute([this] { XPToggleClipboardMonitorExecute(); });
  LocalizeModule();
}

void TModule::XPToggleClipboardMonitorExecute() {
  Command& toggle = XPToggleClipboardMonitor;
  toggle.setChecked(!toggle.checked());
  // The caption names what the next click will do, so it is chosen after the flip.
  toggle.setCaption(toggle.checked() ? "Zwischenablage Monitor ausschalten"
                                     : "Zwischenablage Monitor einschalten");
  if (switchClipboardMonitor) switchClipboardMonitor(toggle.checked());
}

Command& TModule::command(const std::string& name) {
  auto it = commands_.find(name);
  if (it == commands_.end()) throw Error("Unbekannter Befehl: " + name);
  return *it->second;
}

void TModule::LocalizeModule() {
  // Each name in the table must belong to a command made in the header, or command() throws and
  // the module cannot be constructed. The texts overwrite what was set before, including the
  // caption chosen by the toggle.
  for (const auto& text : kCommandTexts) {
    Command& c = command(text.name);
    c.setCaption(text.caption);
    c.setHint(text.hint);
    c.setShortcut(text.shortcut);
    c.setIconName(IconForImageIndex(text.image));
  }
}

void TModule::Timer1Timer() {
  // The timer goes off first: an error of the HTTP service is reported once
  // and the start-up step is not repeated.
  Timer1.setEnabled(false);
  // The monitor is switched whether or not the HTTP service starts. On failure that happens before
  // the rethrow, so the caller still receives the error.
  try {
    if (startHttpService) startHttpService();
  } catch (...) {
    if (switchClipboardMonitor) switchClipboardMonitor(XPToggleClipboardMonitor.checked());
    throw;
  }
  if (switchClipboardMonitor) switchClipboardMonitor(XPToggleClipboardMonitor.checked());
}

}  // namespace vistrel
