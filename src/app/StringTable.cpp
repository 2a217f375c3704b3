#include "app/StringTable.h"

#include <glib.h>

#include <cstdlib>
#include <memory>

#include "base/Error.h"
#include "intake/InstanceGuard.h"

namespace vistrel {

namespace {

// The German string table. The ids are those of every language module.
const std::map<int, std::string>& GermanStrings() {
  static const std::map<int, std::string> table = {
      // Menus and file dialogs of the command module.
      {65001, "&Datei"},
      {65002, "Dateibefehle"},
      {65003, "&Bearbeiten"},
      {65004, "Bearbeiten"},
      {65005, "E&xtra"},
      {65006, "Extra"},
      {65007, "&Hilfe"},
      {64976, "Hilfe"},
      {64977, "Datei öffnen"},
      {64978, "Textdateien (*.txt)|*.txt"},
      {64979, "Datei speichern"},
      {64980, "Textdateien (*.txt)|*.txt"},
      {64981, "Datei speichern"},
      {64982, "Alle Dateien (*.*)|*.*"},
      // Commands: caption, then hint.
      {64973, "Neue Batchdatei anlegen"},
      {64974, "Neu|Neue Datei erstellen"},
      {64975, "Batchdatei öffnen"},
      {64944, "Öffnen|Datei öffnen"},
      {64945, "Batchdatei speichern"},
      {64946, "Speichern|Aktuelle Datei speichern"},
      {64947, "Batchdatei speichern unter"},
      {64948, "Speichern unter|Datei unter einem anderen Namen speichern"},
      {64949, "Batchdatei per Mail senden"},
      {64950, "Senden|Aktuelle Datei per E-Mail verschicken"},
      {64951, "Programm beenden"},
      {64952, "Beenden|Programm beenden"},
      {64953, "Markierten Text ausschneiden"},
      {64954, "Ausschneiden|Markiertes Objekt in die Zwischenablage verschieben"},
      {64955, "Markierten Text kopieren"},
      {64956, "Kopieren|Markiertes Objekt in die Zwischenablage kopieren"},
      {64957, "Inhalt der Zwischenablage einfügen"},
      {64958, "Einfügen|Inhalt der Zwischenablage einfügen"},
      {64959, "Zur Browseranzeige wechseln"},
      {64928, "Zur Browseranzeige wechseln"},
      {64929, "Zum Batchmodus wechseln"},
      {64930, ""},
      {64931, "Logfenster anzeigen"},
      {64932, ""},
      {64933, "Logfenster schliessen"},
      {64934, ""},
      {64935, "Optionen bearbeiten"},
      {64936, ""},
      {64937, "Logfenster anzeigen"},
      {64938, ""},
      {64940, "Zwischenablage Monitor einschalten"},
      {64941, ""},
      {64943, "Info über Vistrel"},
      {64912, "Info|Anzeige von Programminformationen, Versionsnummer und Copyright-Vermerk"},
      {64913, "Snapshot erstellen"},
      {64914, ""},
      {64915, "Snapshots erstellen"},
      {64916, ""},
      {64983, "Neu"},
      {64984, "Neu|Neue Datei erstellen"},
      {64985, "Öffnen"},
      {64986, "Öffnen|Datei öffnen"},
      {64987, "Speichern"},
      {64988, "Speichern|Aktuelle Datei speichern"},
      {64989, "Speichern unter"},
      {64990, "Speichern unter|Datei unter einem anderen Namen speichern"},
      {64991, "Senden"},
      {64960, "Senden|Aktuelle Datei per E-Mail verschicken"},
      {64961, "Beenden"},
      {64962, "Beenden|Programm beenden"},
      {64963, "&Ausschneiden"},
      {64964, "Ausschneiden|Markiertes Objekt in die Zwischenablage verschieben"},
      {64965, "&Kopieren"},
      {64966, "Kopieren|Markiertes Objekt in die Zwischenablage kopieren"},
      {64967, "&Einfügen"},
      {64968, "Einfügen|Inhalt der Zwischenablage einfügen"},
      {64969, "Optionen"},
      {64970, "Optionen|Optionen bearbeiten"},
      {64971, "Info ..."},
      {64972, "Info ...|Anzeige von Programminformationen, Versionsnummer und Copyright-Vermerk"},
      // The Options dialog.
      {64917, "Optionen"},
      {64918, "&Ok"},
      {64919, "Ü&bernehmen"},
      {64920, "&Abbrechen"},
      {64921, "Snapshots speichern unter ..."},
      {64922, "Browser"},
      {64923, "Snapshot"},
      {64924, "Erweitert"},
      {64925, "Browser"},
      {64926, "Legen Sie hier die Abmessungen des Browsers fest."},
      {64927, "Höhe"},
      {64896, "Breite"},
      {64897, "Format"},
      {64898, "Original Snapshot speichern"},
      {64899, "Browser Optionen"},
      {64900, "Sollen die Scrollbars im Snapshot angezeigt werden?"},
      {64901, "Scrollbars anzeigen"},
      {64902,
       "Soll die Höhe des Snapshots auf die Browserhöhe beschränkt werden? Oder soll die ganze "
       "Seite ermittelt werden?"},
      {64903, "Ganze Seite ermitteln"},
      {64904, "Thumbnails"},
      {64905,
       "Legen sie hier die Abmessungen für die Thumbnails fest. Wird die ganze Seite ermittelt, "
       "dann wird die Höhe automatisch berechnet."},
      {64906, "Höhe"},
      {64907, "Breite"},
      {64908, "Format"},
      {64909, "Autoname"},
      {64910, "Verzeichnis"},
      {64911,
       "Legen Sie hier das Verzeichnis fest, unter dem die Snapshots automatisch gespeichert "
       "werden."},
      {64880, "Verzeichnis"},
      {64881, "Filter"},
      {64882,
       "Wenn Sie möchten, können Sie hier den Filter auswählen, mit dem aus dem Snapshot das "
       "Thumbnail berechnet wird."},
      {64883, "Filter"},
      {64884, "Pixel"},
      {64885, "Sprache"},
      {64886, "Sprache"},
      {64887, "(Um die Änderungen wirksam zu machen, müssen Sie das Programm neu starten.)"},
      // Fetched when needed.
      {64939, "Logfenster schliessen"},
      {64942, "Zwischenablage Monitor ausschalten"},
      {64999, "Unbenannt"},
      {65000, "Einverstanden mit Überschreiben von %s"},
  };
  return table;
}

using KeyFilePtr = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;
using Strv = std::unique_ptr<gchar*, decltype(&g_strfreev)>;

std::unique_ptr<ResourceSet>& Current() {
  static std::unique_ptr<ResourceSet> current =
      std::make_unique<ResourceSet>(ResourceSet::BuiltIn());
  return current;
}

std::optional<int> ParseId(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 65535) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

ResourceSet ResourceSet::BuiltIn() {
  ResourceSet set;
  set.strings_ = GermanStrings();
  return set;
}

std::optional<ResourceSet> ResourceSet::LoadFile(const std::string& path) {
  // Only a regular file is a module; reading a FIFO would block the start.
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return std::nullopt;
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
  const std::unique_ptr<gchar, decltype(&g_free)> owned(contents, &g_free);
  return Parse(std::string(contents, length), path);
}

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
    FormTexts& form = set.forms_[*group];
    for (gchar** key = keys.get(); *key; ++key) {
      std::unique_ptr<gchar, decltype(&g_free)> value(
          g_key_file_get_string(file.get(), *group, *key, nullptr), &g_free);
      if (!value) continue;
      if (strings) {
        if (auto id = ParseId(*key)) set.strings_[*id] = value.get();
      } else {
        form.emplace_back(*key, value.get());
      }
    }
    if (strings) set.forms_.erase(*group);
  }
  return set;
}

std::string ResourceSet::String(int id) const {
  auto it = strings_.find(id);
  return it == strings_.end() ? std::string() : it->second;
}

const FormTexts* ResourceSet::Form(const std::string& className) const {
  auto it = forms_.find(className);
  return it == forms_.end() ? nullptr : &it->second;
}

const ResourceSet& CurrentResources() { return *Current(); }

std::string LoadStr(int id) { return Current()->String(id); }

void RestoreBuiltInResources() {
  Current() = std::make_unique<ResourceSet>(ResourceSet::BuiltIn());
}

std::string AbbreviatedLanguageName(int languageId) {
  // The primary languages of the language table, as the neutral locale of
  // each abbreviates its name.
  switch (languageId) {
    case 4:
      return "CHS";
    case 7:
      return "DEU";
    case 9:
      return "ENU";
    case 10:
      return "ESN";
    default:
      return {};
  }
}

std::string LanguageModulePath(const std::string& executable, const std::string& abbreviation) {
  // Only a dot in the file name counts: a dot in a folder name is no extension.
  const std::size_t slash = executable.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = executable.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return executable + "." + abbreviation;
  return executable.substr(0, dot + 1) + abbreviation;
}

std::optional<std::string> LoadLanguageModule(int languageId, const std::string& executable) {
  const std::string abbreviation = AbbreviatedLanguageName(languageId);
  if (abbreviation.empty() || executable.empty()) return std::nullopt;
  for (const std::string& name : {abbreviation, abbreviation.substr(0, 2)}) {
    const std::string path = LanguageModulePath(executable, name);
    if (auto set = ResourceSet::LoadFile(path)) {
      Current() = std::make_unique<ResourceSet>(std::move(*set));
      return path;
    }
  }
  return std::nullopt;
}

std::optional<std::string> LoadLanguageModule(int languageId) {
  std::string executable;
  try {
    executable = ExecutablePath();
  } catch (const Error&) {
    return std::nullopt;  // no path, no module: the texts stay
  }
  return LoadLanguageModule(languageId, executable);
}

}  // namespace vistrel
