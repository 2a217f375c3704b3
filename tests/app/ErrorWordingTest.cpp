/*
 * Checks the text a person reads for each typed error, in German and in English. Worded runs a
 * throwing callable through WordErrors with one Localization and returns the what() of the Error
 * that comes out. The fixture holds two Localizations: one without a module, which gives the
 * German wording, and one that loads a copy of the shipped module. The last two tests take the
 * wording through Guard and ErrorText, and check what passes through unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/ErrorWording.h"
#include "app/XvfbStartError.h"
#include "base/AtomicWriteError.h"
#include "base/Error.h"
#include "base/ErrorGuard.h"
#include "base/FileError.h"
#include "base/Log.h"
#include "image/FilterWidthError.h"
#include "image/ImageSizeError.h"
#include "intake/InstanceError.h"
#include "server/PortBindError.h"
#include "settings/SettingsWriteError.h"
#include "settings/UserNumbers.h"
#include "snapshot/NoSaveDirectoryError.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ReadFile;
using ::vistrel::testing::TempDir;
using ::vistrel::testing::WriteFile;

// The message an error leaves WordErrors with; empty when none leaves it.
std::string Worded(const Localization& texts, const std::function<void()>& work) {
  try {
    WordErrors(texts, work);
  } catch (const Error& error) {
    return error.what();
  }
  // Reached only when work returned normally. An exception that is not an Error is not caught
  // above and leaves this function as it is.
  return {};
}

class ErrorWordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No file named vistrel is created in dir. The path only gives the stem of the module's name,
    // which here becomes vistrel.ENU.
    const std::string exe = dir.file("vistrel");
    WriteFile(exe + ".ENU", ReadFile(VISTREL_SOURCE_DIR "/data/vistrel.ENU"));
    // A fatal failure in SetUp keeps the test body from running, so no test compares English texts
    // without the module.
    ASSERT_TRUE(english.LoadLanguageModule(9, exe));
  }

  TempDir dir;
  // No module is loaded into this one, so it gives the built-in German texts.
  Localization german;
  Localization english;
};

TEST_F(ErrorWordingTest, ANumberThatIsNoneIsReportedInTheInterfacesLanguage) {
  // The throwing code knows nothing of a language. The same lambda yields either text, depending
  // on the Localization that WordErrors is given.
  const auto work = [] { StrToFloat("abc", ","); };
  EXPECT_EQ(Worded(german, work), "'abc' ist keine gültige Dezimalzahl");
  EXPECT_EQ(Worded(english, work), "'abc' is not a valid floating point value");
}

TEST_F(ErrorWordingTest, APortThatCannotBeBoundNamesTheSettingToChange) {
  // A reason with a placeholder of its own stays as the system wrote it.
  const auto work = [] { throw PortBindError(80, "Permission denied %s"); };
  EXPECT_EQ(Worded(german, work),
            "Der HTTP-Dienst kann Port 80 nicht belegen: Permission denied %s. Wählen Sie unter "
            "Optionen, Erweitert, einen anderen Port (Einstellung HttpPort).");
  EXPECT_EQ(Worded(english, work),
            "Could not bind the HTTP service to port 80: Permission denied %s. Choose another port "
            "under Options, Advanced (setting HttpPort).");
}

TEST_F(ErrorWordingTest, AFileThatCannotBeReadOrWrittenIsNamedWithTheSystemsReason) {
  struct Case {
    FileError::Access access;
    const char* german;
    const char* english;
  };
  // The path holds a %s of its own, so a value already put into the text must not be read as a
  // format again. Otherwise the reason could land inside the path instead of after the colon.
  const Case cases[] = {
      {FileError::Access::Read, "Datei /a/%s.txt kann nicht gelesen werden: Keine Berechtigung",
       "Cannot read the file /a/%s.txt: Keine Berechtigung"},
      {FileError::Access::Write,
       "Datei /a/%s.txt kann nicht geschrieben werden: Keine Berechtigung",
       "Cannot write the file /a/%s.txt: Keine Berechtigung"},
  };
  for (const auto& c : cases) {
    const auto work = [&] { throw FileError(c.access, "/a/%s.txt", "Keine Berechtigung"); };
    EXPECT_EQ(Worded(german, work), c.german);
    EXPECT_EQ(Worded(english, work), c.english);
    // The German wording is the error's own.
    EXPECT_EQ(FileError(c.access, "/a/%s.txt", "Keine Berechtigung").what(), std::string(c.german));
  }
}

TEST_F(ErrorWordingTest, AnXvfbThatCannotStartSaysWhy) {
  using Reason = XvfbStartError::Reason;
  // The text given with NotStarted goes into both sentences as it is, so the German line ends in
  // English. The other two reasons carry no text, and their endings are translated.
  const struct {
    XvfbStartError error;
    const char* german;
    const char* english;
  } cases[] = {
      {XvfbStartError(Reason::NoPipe), "Xvfb konnte nicht gestartet werden: keine Pipe",
       "Could not start Xvfb: no pipe"},
      {XvfbStartError(Reason::NotStarted, "Failed to execute child process \"Xvfb\""),
       "Xvfb konnte nicht gestartet werden: Failed to execute child process \"Xvfb\"",
       "Could not start Xvfb: Failed to execute child process \"Xvfb\""},
      {XvfbStartError(Reason::NamedNoDisplay),
       "Xvfb konnte nicht gestartet werden: es nannte keinen Bildschirm",
       "Could not start Xvfb: it named no display"},
  };
  for (const auto& c : cases) {
    // The throw copies c.error, so the object in the table stays intact for the second run and for
    // the what() check below.
    const auto work = [&] { throw c.error; };
    EXPECT_EQ(Worded(german, work), c.german);
    EXPECT_EQ(Worded(english, work), c.english);
    EXPECT_STREQ(c.error.what(), c.german);
  }
}

// The errors of images, filters, settings and captures: the German wording
// is each error's own message, the English the module's.
TEST_F(ErrorWordingTest, TypedErrorsOfTheLayersBelowAreWordedInTheInterfacesLanguage) {
  using Image = ImageSizeError::Problem;
  using Filter = FilterWidthError::Problem;
  using Write = SettingsWriteError::Problem;
  // The errors differ in type, so each row holds a callable that throws its own. Not every
  // argument shows in the message: the image sizes do not, and KeyNotCreated joins path and key to
  // Software\Q\V\State but leaves out Top, while DataNotSet names only Loglevel.
  const struct {
    std::function<void()> raise;
    const char* german;
    const char* english;
  } cases[] = {
      {[] { throw ImageSizeError(Image::Empty, "PNG", "/t/a.png", 0, 0); },
       "Ein leeres Bild kann nicht als PNG gespeichert werden",
       "An empty image cannot be saved as PNG"},
      {[] { throw ImageSizeError(Image::NoSizeOfFormat, "GIF", "/t/%s.gif", 70000, 5); },
       "Das Bild hat keine für GIF mögliche Größe: /t/%s.gif",
       "The image has no size that GIF can hold: /t/%s.gif"},
      {[] { throw ImageSizeError(Image::TooLargeForFile, "BMP", "/t/b.bmp", 70000, 70000); },
       "Das Bild ist zu groß für eine BMP-Datei: /t/b.bmp",
       "The image is too large for a BMP file: /t/b.bmp"},
      {[] { throw FilterWidthError(Filter::ZeroScale, 1.0f); }, "Division durch Null",
       "Division by zero"},
      {[] { throw FilterWidthError(Filter::Invalid, 1.0f); }, "Ungültige Filterbreite",
       "Invalid filter width"},
      {[] { throw FilterWidthError(Filter::TooLarge, 1e9f); }, "Filterbreite zu groß",
       "Filter width too large"},
      {[] { throw SettingsWriteError(Write::KeyNotCreated, "Software\\Q\\V", "State", "Top"); },
       "Erzeugung von Schlüssel Software\\Q\\V\\State misslungen",
       "Could not create the key Software\\Q\\V\\State"},
      {[] { throw SettingsWriteError(Write::DataNotSet, "Software\\Q\\V", "Config", "Loglevel"); },
       "Fehler beim Setzen der Daten für 'Loglevel'", "Could not set the data for 'Loglevel'"},
      {[] { throw NoSaveDirectoryError(); }, "Kein Verzeichnis für die Snapshots angegeben",
       "No folder given for the snapshots"},
      {[] { throw AtomicWriteError("/t/%s.jpg", "No space left on device"); },
       "Die Datei /t/%s.jpg kann nicht geschrieben werden (No space left on device)",
       "Cannot write the file /t/%s.jpg (No space left on device)"},
      {[] { throw InstanceError(InstanceError::Problem::HandOverFailed, "Broken pipe"); },
       "Übergabe an laufende Instanz: Broken pipe",
       "Handing over to the running copy: Broken pipe"},
      {[] { throw InstanceError(InstanceError::Problem::NoAnswer); },
       "Laufende Instanz antwortet nicht", "The running copy does not answer"},
      {[] {
         throw InstanceError(InstanceError::Problem::ExecutablePathUnreadable, "No such file");
       },
       "Programmpfad nicht lesbar: No such file", "Cannot read the program's path: No such file"},
      {[] { throw InstanceError(InstanceError::Problem::NoRunningCopy); }, "Keine laufende Instanz",
       "No running copy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.german);
    EXPECT_EQ(Worded(german, c.raise), c.german);
    EXPECT_EQ(Worded(english, c.raise), c.english);
    // If raise did not throw, this block would pass in silence, but the two checks above would
    // already have failed on the empty result of Worded. Catching by reference keeps the derived
    // error's own message.
    try {
      c.raise();
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), c.german);
    }
  }
}

// An error that leaves a handler, or ends asynchronous work, is reported in
// the words the program gives the log sink.
TEST_F(ErrorWordingTest, TheGuardReportsTypedErrorsInTheSinksWording) {
  ::vistrel::testing::ReportCapture reports;
  // The callable reaches english through this, so it must not run once the fixture is gone. It has
  // to be set before the first Guard call, because the wording is chosen when an error is
  // reported.
  reports.logger().setErrorWording(
      [this](const std::exception& e) { return WordedError(english, e); });
  // Guard has to stop both exceptions, or they would leave the test. The first is worded by the
  // module; the second is a plain Error that carries only its text, so it stays German.
  Guard([] { throw NoSaveDirectoryError(); });
  Guard([] { throw Error("Datei fehlt"); });
  EXPECT_EQ(reports.messages(),
            (std::vector<std::string>{"No folder given for the snapshots", "Datei fehlt"}));
  // ErrorText is given no Localization, so the English result shows that it uses the wording set
  // on the logger above.
  EXPECT_EQ(ErrorText(std::make_exception_ptr(
                FilterWidthError(FilterWidthError::Problem::TooLarge, 1e9f))),
            "Filter width too large");
}

TEST_F(ErrorWordingTest, OtherErrorsAndSuccessPassUnchanged) {
  EXPECT_EQ(Worded(english, [] { throw Error("Datei fehlt"); }), "Datei fehlt");
  EXPECT_EQ(Worded(english, [] {}), "");
  // Called directly rather than through Worded, because here the type of the exception counts and
  // not its text. WordErrors must neither swallow it nor turn it into an Error.
  EXPECT_THROW(WordErrors(german, [] { throw std::logic_error("x"); }), std::logic_error);
}

}  // namespace
}  // namespace vistrel
