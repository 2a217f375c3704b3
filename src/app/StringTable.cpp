#include "app/StringTable.h"

#include <glib.h>

#include <cstdlib>
#include <memory>

#include "base/Error.h"
#include "intake/InstanceGuard.h"

namespace vistrel {

namespace {

// The German string table. The ids are those of every language module.
constexpr int Id(StringId id) { return static_cast<int>(id); }

const std::map<int, std::string>& GermanStrings() {
  static const std::map<int, std::string> table = {
      // Menus and file dialogs of the command module.
      {Id(StringId::MenuFile), "&Datei"},
      {Id(StringId::MenuFileHint), "Dateibefehle"},
      {Id(StringId::MenuEdit), "&Bearbeiten"},
      {Id(StringId::MenuEditHint), "Bearbeiten"},
      {Id(StringId::MenuExtra), "E&xtra"},
      {Id(StringId::MenuExtraHint), "Extra"},
      {Id(StringId::MenuHelp), "&Hilfe"},
      {Id(StringId::MenuHelpHint), "Hilfe"},
      {Id(StringId::OpenDialogTitle), "Datei öffnen"},
      {Id(StringId::OpenDialogFilter), "Textdateien (*.txt)|*.txt"},
      {Id(StringId::SaveDialogTitle), "Datei speichern"},
      {Id(StringId::SaveDialogFilter), "Textdateien (*.txt)|*.txt"},
      {Id(StringId::SaveAnyDialogTitle), "Datei speichern"},
      {Id(StringId::SaveAnyDialogFilter), "Alle Dateien (*.*)|*.*"},
      // Commands: caption, then hint.
      {Id(StringId::ToolFileNew), "Neue Batchdatei anlegen"},
      {Id(StringId::ToolFileNewHint), "Neu|Neue Datei erstellen"},
      {Id(StringId::ToolFileOpen), "Batchdatei öffnen"},
      {Id(StringId::ToolFileOpenHint), "Öffnen|Datei öffnen"},
      {Id(StringId::ToolFileSave), "Batchdatei speichern"},
      {Id(StringId::ToolFileSaveHint), "Speichern|Aktuelle Datei speichern"},
      {Id(StringId::ToolFileSaveAs), "Batchdatei speichern unter"},
      {Id(StringId::ToolFileSaveAsHint),
       "Speichern unter|Datei unter einem anderen Namen speichern"},
      {Id(StringId::ToolFileSend), "Batchdatei per Mail senden"},
      {Id(StringId::ToolFileSendHint), "Senden|Aktuelle Datei per E-Mail verschicken"},
      {Id(StringId::ToolFileExit), "Programm beenden"},
      {Id(StringId::ToolFileExitHint), "Beenden|Programm beenden"},
      {Id(StringId::ToolEditCut), "Markierten Text ausschneiden"},
      {Id(StringId::ToolEditCutHint),
       "Ausschneiden|Markiertes Objekt in die Zwischenablage verschieben"},
      {Id(StringId::ToolEditCopy), "Markierten Text kopieren"},
      {Id(StringId::ToolEditCopyHint), "Kopieren|Markiertes Objekt in die Zwischenablage kopieren"},
      {Id(StringId::ToolEditPaste), "Inhalt der Zwischenablage einfügen"},
      {Id(StringId::ToolEditPasteHint), "Einfügen|Inhalt der Zwischenablage einfügen"},
      {Id(StringId::ToolShowBrowser), "Zur Browseranzeige wechseln"},
      {Id(StringId::ToolShowBrowserHint), "Zur Browseranzeige wechseln"},
      {Id(StringId::ToolShowBatch), "Zum Batchmodus wechseln"},
      {Id(StringId::ToolShowBatchHint), ""},
      {Id(StringId::ToolShowLog), "Logfenster anzeigen"},
      {Id(StringId::ToolShowLogHint), ""},
      {Id(StringId::ToolCloseLog), "Logfenster schließen"},
      {Id(StringId::ToolCloseLogHint), ""},
      {Id(StringId::ToolShowOptions), "Optionen bearbeiten"},
      {Id(StringId::ToolShowOptionsHint), ""},
      {Id(StringId::ToolToggleLog), "Logfenster anzeigen"},
      {Id(StringId::ToolToggleLogHint), ""},
      {Id(StringId::ToolToggleClipboardMonitor), "Zwischenablage-Monitor einschalten"},
      {Id(StringId::ToolToggleClipboardMonitorHint), ""},
      {Id(StringId::ToolHelpAbout), "Info über Vistrel"},
      {Id(StringId::ToolHelpAboutHint),
       "Info|Anzeige von Programminformationen, Versionsnummer und Copyright-Vermerk"},
      {Id(StringId::ToolCreateSnapshot), "Snapshot erstellen"},
      {Id(StringId::ToolCreateSnapshotHint), ""},
      {Id(StringId::ToolCreateSnapshots), "Snapshots erstellen"},
      {Id(StringId::ToolCreateSnapshotsHint), ""},
      {Id(StringId::FileNew), "Neu"},
      {Id(StringId::FileNewHint), "Neu|Neue Datei erstellen"},
      {Id(StringId::FileOpen), "Öffnen"},
      {Id(StringId::FileOpenHint), "Öffnen|Datei öffnen"},
      {Id(StringId::FileSave), "Speichern"},
      {Id(StringId::FileSaveHint), "Speichern|Aktuelle Datei speichern"},
      {Id(StringId::FileSaveAs), "Speichern unter"},
      {Id(StringId::FileSaveAsHint), "Speichern unter|Datei unter einem anderen Namen speichern"},
      {Id(StringId::FileSend), "Senden"},
      {Id(StringId::FileSendHint), "Senden|Aktuelle Datei per E-Mail verschicken"},
      {Id(StringId::FileExit), "Beenden"},
      {Id(StringId::FileExitHint), "Beenden|Programm beenden"},
      {Id(StringId::EditCut), "&Ausschneiden"},
      {Id(StringId::EditCutHint),
       "Ausschneiden|Markiertes Objekt in die Zwischenablage verschieben"},
      {Id(StringId::EditCopy), "&Kopieren"},
      {Id(StringId::EditCopyHint), "Kopieren|Markiertes Objekt in die Zwischenablage kopieren"},
      {Id(StringId::EditPaste), "&Einfügen"},
      {Id(StringId::EditPasteHint), "Einfügen|Inhalt der Zwischenablage einfügen"},
      {Id(StringId::ShowOptions), "Optionen"},
      {Id(StringId::ShowOptionsHint), "Optionen|Optionen bearbeiten"},
      {Id(StringId::HelpAbout), "Info ..."},
      {Id(StringId::HelpAboutHint),
       "Info ...|Anzeige von Programminformationen, Versionsnummer und Copyright-Vermerk"},
      // The Options dialog.
      {Id(StringId::OptionsTitle), "Optionen"},
      {Id(StringId::OptionsOk), "&OK"},
      {Id(StringId::OptionsApply), "Ü&bernehmen"},
      {Id(StringId::OptionsCancel), "&Abbrechen"},
      {Id(StringId::FolderBrowserTitle), "Snapshots speichern unter ..."},
      {Id(StringId::BrowserTab), "Browser"},
      {Id(StringId::ThumbnailsTab), "Snapshot"},
      {Id(StringId::AdvancedTab), "Erweitert"},
      {Id(StringId::BrowserGroup), "Browser"},
      {Id(StringId::BrowserSizeDescription), "Legen Sie hier die Abmessungen des Browsers fest."},
      {Id(StringId::BrowserHeight), "Höhe"},
      {Id(StringId::BrowserWidth), "Breite"},
      {Id(StringId::BrowserFormat), "Format"},
      {Id(StringId::SaveSourceImage), "Original Snapshot speichern"},
      {Id(StringId::BrowserOptionsGroup), "Browser-Optionen"},
      {Id(StringId::ShowScrollbarsDescription),
       "Sollen die Scrollbars im Snapshot angezeigt werden?"},
      {Id(StringId::ShowScrollbars), "Scrollbars anzeigen"},
      {Id(StringId::FullHeightDescription),
       "Soll die Höhe des Snapshots auf die Browserhöhe beschränkt werden? Oder soll die ganze "
       "Seite ermittelt werden?"},
      {Id(StringId::FullHeight), "Ganze Seite ermitteln"},
      {Id(StringId::ThumbnailsGroup), "Thumbnails"},
      {Id(StringId::ThumbnailSizeDescription),
       "Legen Sie hier die Abmessungen für die Thumbnails fest. Wird die ganze Seite ermittelt, "
       "dann wird die Höhe automatisch berechnet."},
      {Id(StringId::ThumbnailHeight), "Höhe"},
      {Id(StringId::ThumbnailWidth), "Breite"},
      {Id(StringId::ThumbnailFormat), "Format"},
      {Id(StringId::AutoName), "Autoname"},
      {Id(StringId::SavingGroup), "Verzeichnis"},
      {Id(StringId::SaveDirectoryDescription),
       "Legen Sie hier das Verzeichnis fest, unter dem die Snapshots automatisch gespeichert "
       "werden."},
      {Id(StringId::SaveDirectory), "Verzeichnis"},
      {Id(StringId::FilterGroup), "Filter"},
      {Id(StringId::FilterDescription),
       "Wenn Sie möchten, können Sie hier den Filter auswählen, mit dem aus dem Snapshot das "
       "Thumbnail berechnet wird."},
      {Id(StringId::FilterName), "Filter"},
      {Id(StringId::FilterWidth), "Pixel"},
      {Id(StringId::LanguageGroup), "Sprache"},
      {Id(StringId::Language), "Sprache"},
      {Id(StringId::LanguageRestartHint),
       "(Um die Änderungen wirksam zu machen, müssen Sie das Programm neu starten.)"},
      // Fetched when needed.
      {Id(StringId::CloseLog), "Logfenster schließen"},
      {Id(StringId::ClipboardMonitorOff), "Zwischenablage-Monitor ausschalten"},
      {Id(StringId::Untitled), "Unbenannt"},
      {Id(StringId::ConfirmOverwrite), "Einverstanden mit Überschreiben von %s"},
      // Messages and message box buttons.
      {Id(StringId::NotAFloat), "'%s' ist keine gültige Dezimalzahl"},
      {Id(StringId::HttpBindFailed),
       "Der HTTP-Dienst kann Port %s nicht belegen: %s. Wählen Sie unter Optionen, Erweitert, "
       "einen anderen Port (Einstellung HttpPort)."},
      {Id(StringId::AlreadyRunning), "Vistrel läuft bereits"},
      {Id(StringId::AnswerYes), "&Ja"},
      {Id(StringId::AnswerNo), "&Nein"},
      {Id(StringId::CannotOpenAddress), "Die Adresse %s kann nicht geöffnet werden"},
      {Id(StringId::FileUnreadable), "Datei %s kann nicht gelesen werden: %s"},
      {Id(StringId::FileUnwritable), "Datei %s kann nicht geschrieben werden: %s"},
      // A capture's failures.
      {Id(StringId::PageNotLoaded), "Seite nicht geladen: %s (%s)"},
      {Id(StringId::NoAddress), "keine Adresse"},
      {Id(StringId::CaptureLoadFailed), "die Seite konnte nicht geladen werden"},
      {Id(StringId::CaptureNotLoaded), "der Browser hat die Adresse nicht geladen"},
      {Id(StringId::CaptureTimedOut), "die Seite war nach %s Sekunden nicht geladen"},
      {Id(StringId::CaptureNoFile), "es wurde kein Vorschaubild geschrieben"},
      {Id(StringId::NotAPageButADownload), "keine Seite, sondern ein Download"},
      // The command line.
      {Id(StringId::Usage),
       "Aufruf: vistrel [--capture ADRESSE... [--output ORDNER] [--jobs N]]\n"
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
       "  --jobs N              nimmt N Adressen zugleich auf (1 bis 8, sonst 2);\n"
       "                        die Zeilen folgen der Reihenfolge der Adressen\n"
       "  -h, --help            zeigt diese Hilfe\n"
       "  --version             zeigt die Version\n"
       "\n"
       "Ohne Anzeige (weder DISPLAY noch WAYLAND_DISPLAY gesetzt) startet Vistrel\n"
       "einen eigenen virtuellen Bildschirm (Xvfb).\n"
       "\n"
       "Exit-Status: 0 alle Adressen aufgenommen, 1 mindestens eine Adresse\n"
       "fehlgeschlagen, 2 falscher Aufruf."},
      {Id(StringId::UsageMore), "Mehr mit: vistrel --help"},
      {Id(StringId::UsageUnknownOption), "unbekannte Option %s"},
      {Id(StringId::UsageOutputTwice), "--output ist mehrfach angegeben"},
      {Id(StringId::UsageOutputWithoutFolder), "--output braucht einen Ordner"},
      {Id(StringId::UsageOutputWithoutCapture), "--output gilt nur zusammen mit --capture"},
      {Id(StringId::UsageCaptureWithoutAddress), "--capture braucht mindestens eine Adresse"},
      {Id(StringId::UsageJobsNotANumber), "--jobs braucht eine Zahl von 1 bis 8"},
      {Id(StringId::UsageJobsWithoutCapture), "--jobs gilt nur zusammen mit --capture"},
      {Id(StringId::NoDisplayOwnXvfb),
       "Keine Anzeige gefunden: Vistrel läuft auf einem eigenen virtuellen Bildschirm (Xvfb %s)."},
      {Id(StringId::DisplayUnopenable), "die Anzeige kann nicht geöffnet werden"},
      {Id(StringId::HandedOverWithoutDisplay), "Vistrel always running ..."},
      {Id(StringId::XvfbNoPipe), "Xvfb konnte nicht gestartet werden: keine Pipe"},
      {Id(StringId::XvfbNotStarted), "Xvfb konnte nicht gestartet werden: %s"},
      {Id(StringId::XvfbNamedNoDisplay),
       "Xvfb konnte nicht gestartet werden: es nannte keinen Bildschirm"},
      // The HTTP service's log; its lines are fixed by the design.
      {Id(StringId::ServiceRefused), "Refused: %s => %s; %s"},
      {Id(StringId::ServiceMethodNotServed), "method not served"},
      {Id(StringId::ServiceAddressNotServed), "address not served: %s"},
      {Id(StringId::ServiceNoToken), "ohne gültigen Token"},
      {Id(StringId::ServiceAddressPrivate), "Adresse im internen Netz: %s"},
      {Id(StringId::ServiceFailed), "HTTP service: %s"},
      {Id(StringId::ServiceFailedUnknown), "HTTP service: Unbekannter Fehler"},
      // Errors of the layers below.
      {Id(StringId::ImageEmpty), "Ein leeres Bild kann nicht als %s gespeichert werden"},
      {Id(StringId::ImageNoSizeOfFormat), "Das Bild hat keine für %s mögliche Größe: %s"},
      {Id(StringId::ImageTooLargeForFile), "Das Bild ist zu groß für eine %s-Datei: %s"},
      {Id(StringId::FilterZeroScale), "Division durch Null"},
      {Id(StringId::FilterWidthInvalid), "Ungültige Filterbreite"},
      {Id(StringId::FilterWidthTooLarge), "Filterbreite zu groß"},
      {Id(StringId::SettingsKeyNotCreated), "Erzeugung von Schlüssel %s misslungen"},
      {Id(StringId::SettingsDataNotSet), "Fehler beim Setzen der Daten für '%s'"},
      {Id(StringId::NoSaveDirectory), "Kein Verzeichnis für die Snapshots angegeben"},
      {Id(StringId::FileNotReplaced), "Die Datei %s kann nicht geschrieben werden (%s)"},
      // The single-instance rule.
      {Id(StringId::InstanceExecutablePathUnreadable), "Programmpfad nicht lesbar: %s"},
      {Id(StringId::InstanceNoRunningCopy), "Keine laufende Instanz"},
      {Id(StringId::InstanceHandOverFailed), "Übergabe an laufende Instanz: %s"},
      {Id(StringId::InstanceNoAnswer), "Laufende Instanz antwortet nicht"},
      // The desktop.
      {Id(StringId::ToolStopBatch), "Batch anhalten"},
      {Id(StringId::ToolStopBatchHint), "Anhalten|Die wartenden Adressen des Batches verwerfen"},
      {Id(StringId::ToolOpenOutputFolder), "Ausgabeordner öffnen"},
      {Id(StringId::ToolOpenOutputFolderHint),
       "Ausgabeordner|Den Ordner der Snapshots im Dateimanager öffnen"},
      {Id(StringId::BatchSummary), "Batch: %s erfasst, %s fehlgeschlagen"},
      {Id(StringId::BatchStoppedSummary),
       "Batch angehalten: %s erfasst, %s fehlgeschlagen, %s nicht erfasst"},
      {Id(StringId::BatchRunning), "Ein Batch läuft bereits"},
      {Id(StringId::SnapshotSaved), "Gespeichert: %s"},
      {Id(StringId::AskSaveBatch), "Die Batchliste wurde geändert. Änderungen speichern?"},
      {Id(StringId::AnswerSave), "&Speichern"},
      {Id(StringId::AnswerDiscard), "&Verwerfen"},
      {Id(StringId::AnswerCancel), "Abbrechen"},
      {Id(StringId::SecondStartAdded), "Von einem zweiten Start in die Batchliste übernommen: %s"},
      {Id(StringId::FolderUnopenable), "Der Ordner %s kann nicht geöffnet werden: %s"},
      {Id(StringId::BatchGalleryTitle), "Letzte Snapshots"},
  };
  return table;
}

using KeyFilePtr = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;
using Strv = std::unique_ptr<gchar*, decltype(&g_strfreev)>;

// Accepts a whole decimal number from 0 to 65535. "12" gives 12; "12x" fails because parsing stops
// before the end, an empty key because nothing was read, and "65536" by the range. A number too
// large for long comes back as its limit and fails the range check as well.
std::optional<int> ParseId(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 65535) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

ResourceSet ResourceSet::BuiltIn() {
  ResourceSet set;
  // Copies the shared table into the set. No forms are filled in, because the windows are already
  // built with the German texts.
  set.strings_ = GermanStrings();
  return set;
}

std::optional<ResourceSet> ResourceSet::LoadFile(const std::string& path) {
  // Only a regular file is a module; reading a FIFO would block the start.
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return std::nullopt;
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
  // Takes ownership before the string is built, so the buffer is freed even if the copy or Parse
  // throws.
  const std::unique_ptr<gchar, decltype(&g_free)> owned(contents, &g_free);
  return Parse(std::string(contents, length), path);
}

// Sorts the groups of a key file into two stores. Entries of "Strings" go into strings_ under
// their number, so a line "12=Text" there becomes strings_[12]; each other group becomes a form
// under the group's name, a list of key and value pairs in the order GLib returns the keys. Single
// bad entries are skipped, and only a text that GLib cannot load as a whole gives no set.
std::optional<ResourceSet> ResourceSet::Parse(const std::string& text, const std::string& path) {
  KeyFilePtr file(g_key_file_new(), &g_key_file_free);
  // Keep comments out and read the text as it stands; a text that is no key
  // file counts as no module, as an unloadable library would.
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
    return std::nullopt;
  }
  ResourceSet set;
  set.path_ = path;
  Strv groups(g_key_file_get_groups(file.get(), nullptr), &g_strfreev);
  for (gchar** group = groups.get(); *group; ++group) {
    Strv keys(g_key_file_get_keys(file.get(), *group, nullptr, nullptr), &g_strfreev);
    if (!keys) continue;
    const bool strings = g_strcmp0(*group, "Strings") == 0;
    // Creates the entry for every group that has a key list, "Strings" included, which is why that
    // one is erased after the loop. A form group without keys stays as an empty list, so Form()
    // finds it.
    FormTexts& form = set.forms_[*group];
    for (gchar** key = keys.get(); *key; ++key) {
      std::unique_ptr<gchar, decltype(&g_free)> value(
          g_key_file_get_string(file.get(), *group, *key, nullptr), &g_free);
      // GLib returns null for a value it cannot read, such as one that is not valid UTF-8. Only
      // that key is dropped; the rest of the module still counts.
      if (!value) continue;
      if (strings) {
        // Keys that are no valid id are ignored. Keys spelled differently can mean the same id, as
        // "7" and "07" do, and then the later one wins.
        if (auto id = ParseId(*key)) set.strings_[*id] = value.get();
      } else {
        form.emplace_back(*key, value.get());
      }
    }
    if (strings) set.forms_.erase(*group);
  }
  return set;
}

// An id the set lacks gives an empty string rather than an error, so a module with gaps still
// loads and the caller has to cope with the empty text.
std::string ResourceSet::String(int id) const {
  auto it = strings_.find(id);
  return it == strings_.end() ? std::string() : it->second;
}

// The pointer leads into this set and is valid only while the set is neither replaced nor
// destroyed; loading another language replaces Localization's set. Null means that the source has
// no group of that name, as is the case for every name in the built-in set.
const FormTexts* ResourceSet::Form(const std::string& className) const {
  auto it = forms_.find(className);
  return it == forms_.end() ? nullptr : &it->second;
}

// An empty result marks a language without modules, and LoadLanguageModule then gives up before
// looking at any file. The same four ids appear in LanguageIdOfLocale and LocaleNameOfLanguage, so
// a new language has to be added to all three.
std::string AbbreviatedLanguageName(int languageId) {
  // The primary languages of the language table, as the neutral locale of
  // each abbreviates its name.
  switch (languageId) {
    case 4:
      return "CHS";
    case kGermanLanguageId:
      return "DEU";
    case 9:
      return "ENU";
    case 10:
      return "ESN";
    default:
      return {};
  }
}

// Replaces the executable's extension with the abbreviation, or appends it when there is none.
// "/opt/vistrel.bin" with "ENU" gives "/opt/vistrel.ENU". In "/opt/v1.2/vistrel" the last dot is
// at 7 but the name starts at 10, so the result is "/opt/v1.2/vistrel.ENU".
std::string LanguageModulePath(const std::string& executable, const std::string& abbreviation) {
  // Only a dot in the file name counts: a dot in a folder name is no extension.
  const std::size_t slash = executable.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = executable.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return executable + "." + abbreviation;
  return executable.substr(0, dot + 1) + abbreviation;
}

// Takes the file name from LanguageModulePath and moves it to the share folder:
// "/opt/app/bin/vistrel" with "ENU" gives "/opt/app/share/vistrel/vistrel.ENU". The path is worked
// out as text, so neither the file nor the folder has to exist.
std::string InstalledLanguageModulePath(const std::string& executable,
                                        const std::string& abbreviation) {
  const std::string beside = LanguageModulePath(executable, abbreviation);
  const std::size_t slash = beside.rfind('/');
  // An executable named without a folder is taken to be in the current one, against which the
  // relative path is then resolved.
  const std::string folder = slash == std::string::npos ? "." : beside.substr(0, slash);
  const std::string name = slash == std::string::npos ? beside : beside.substr(slash + 1);
  // The bin folder's sibling, as cmake --install and the package lay it out;
  // found from the executable, so an unpacked package finds its own.
  char* path = g_canonicalize_filename((folder + "/../share/vistrel/" + name).c_str(), nullptr);
  std::string result = path;
  g_free(path);
  return result;
}

// Tries up to four files and takes the first that loads. For id 9 these are the suffixes "ENU" and
// "EN" beside the executable, then the same two in the share folder. A file that exists but cannot
// be parsed does not end the search. The result is the path of the module used, or nothing, in
// which case the current texts and language id are untouched.
std::optional<std::string> Localization::LoadLanguageModule(int languageId,
                                                            const std::string& executable) {
  const std::string abbreviation = AbbreviatedLanguageName(languageId);
  if (abbreviation.empty() || executable.empty()) return std::nullopt;
  for (auto place : {&LanguageModulePath, &InstalledLanguageModulePath}) {
    for (const std::string& name : {abbreviation, abbreviation.substr(0, 2)}) {
      const std::string path = place(executable, name);
      if (auto set = ResourceSet::LoadFile(path)) {
        // Both members change together, and only after a successful load, so languageId_ keeps
        // matching the texts in current_.
        current_ = std::move(*set);
        languageId_ = languageId;
        return path;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> Localization::LoadLanguageModule(int languageId) {
  return LoadLanguageModule(languageId, ExecutablePathOrEmpty());
}

// The first locale name with a known language decides, even if its module cannot be loaded. With
// "fr_FR", "en_GB" and "de", the first is skipped and English is tried; should its module be
// missing, the texts stay as they are and "de" is not looked at.
void Localization::ChooseSystemLanguage(const std::vector<std::string>& localeNames,
                                        const std::string& executable) {
  for (const std::string& name : localeNames) {
    const int id = LanguageIdOfLocale(name);
    if (id == 0) continue;
    // German needs no file here, since the texts in place at a start are the built-in German ones.
    // SwitchLanguage differs: it looks for a German module first.
    if (id != kGermanLanguageId) LoadLanguageModule(id, executable);
    return;
  }
}

// A module takes precedence for every language, German included. Without one, only German can
// still be switched to, from the built-in table; this matters when the system's language has
// already loaded, say, an English module. For another language the current texts remain.
void Localization::SwitchLanguage(int languageId, const std::string& executable) {
  if (LoadLanguageModule(languageId, executable)) return;
  if (languageId == kGermanLanguageId) {
    current_ = ResourceSet::BuiltIn();
    languageId_ = kGermanLanguageId;
  }
}

// Reduces a locale name to its language and looks that up: "en_GB.UTF-8" is cut at the underscore
// to "en" and gives 9, while "C.UTF-8" becomes "c" and gives 0. Zero stands for a language without
// an id here, and ChooseSystemLanguage passes over it.
int LanguageIdOfLocale(const std::string& localeName) {
  // The language part comes before the territory, the code set and the modifier.
  std::string language = localeName.substr(0, localeName.find_first_of("_.@-"));
  // Lowers ASCII letters only, whatever locale the process runs in, so the comparisons below give
  // the same result everywhere.
  for (char& c : language) c = static_cast<char>(g_ascii_tolower(c));
  if (language == "en") return 9;
  if (language == "de") return kGermanLanguageId;
  if (language == "es") return 10;
  if (language == "zh") return 4;
  return 0;
}

// The counterpart of LanguageIdOfLocale: each name returned here maps back to the same id, "zh_CN"
// by way of "zh" to 4. For an unknown id the result is empty, and UseLanguageForToolkit then
// leaves the environment alone.
std::string LocaleNameOfLanguage(int languageId) {
  switch (languageId) {
    case 4:
      return "zh_CN";
    case kGermanLanguageId:
      return "de";
    case 9:
      return "en";
    case 10:
      return "es";
    default:
      return {};
  }
}

std::vector<std::string> SystemLanguages() {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
  return names;
}

// Turns a failure to find the executable into an empty path, which LoadLanguageModule checks for
// before it builds any file name. Only Error is handled; other exceptions pass through to the
// caller.
std::string ExecutablePathOrEmpty() {
  try {
    return ExecutablePath();
  } catch (const Error&) {
    return {};  // no path, no module: the texts stay
  }
}

}  // namespace vistrel
