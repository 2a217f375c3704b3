/*
 * Checks the log lines that LocalizedServiceWording builds for refused requests and for failures
 * of the HTTP service. Each wording object takes its texts from the Localization it was built on.
 * The fixture pairs one without a module and one with the shipped English module; the first test
 * adds a module of its own to show that the whole line can be reworded.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/LocalizedServiceWording.h"
#include "base/FileError.h"
#include "support/TempDir.h"

namespace vistrel {
namespace {

using ::vistrel::testing::ReadFile;
using ::vistrel::testing::TempDir;
using ::vistrel::testing::WriteFile;

class LocalizedServiceWordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string exe = dir.file("vistrel");
    WriteFile(exe + ".ENU", ReadFile(VISTREL_SOURCE_DIR "/data/vistrel.ENU"));
    ASSERT_TRUE(englishTexts.LoadLanguageModule(9, exe));
  }

  TempDir dir;
  Localization germanTexts;
  Localization englishTexts;
  // Members are initialised in the order of declaration, so the Localizations must stand above the
  // wordings built on them. SetUp loads the module after english exists, so a wording has to pick
  // up texts that are loaded later.
  LocalizedServiceWording german{germanTexts};
  LocalizedServiceWording english{englishTexts};
};

// The lines are the design's; the module words them as it likes.
TEST_F(LocalizedServiceWordingTest, ARefusedRequestNamesClientMethodAndReason) {
  const struct {
    RefusedRequest request;
    const char* line;
  } cases[] = {
      {{"127.0.0.1", "DELETE", Refusal::MethodNotServed, ""},
       "Refused: 127.0.0.1 => DELETE; method not served"},
      {{"::1", "GET", Refusal::AddressNotServed, "file:///etc/%s"},
       "Refused: ::1 => GET; address not served: file:///etc/%s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(german.Refused(c.request), c.line);
    EXPECT_EQ(english.Refused(c.request), c.line);
  }
  const std::string exe = dir.file("other");
  WriteFile(exe + ".ENU",
            "[Strings]\n64866=Abgewiesen %s (%s): %s\n64865=Methode\n64864=Adresse %s\n");
  Localization module;
  ASSERT_TRUE(module.LoadLanguageModule(9, exe));
  const LocalizedServiceWording own(module);
  EXPECT_EQ(own.Refused({"10.0.0.1", "PUT", Refusal::MethodNotServed, ""}),
            "Abgewiesen 10.0.0.1 (PUT): Methode");
  EXPECT_EQ(own.Refused({"10.0.0.1", "GET", Refusal::AddressNotServed, "ftp://x/"}),
            "Abgewiesen 10.0.0.1 (GET): Adresse ftp://x/");
}

TEST_F(LocalizedServiceWordingTest, TheRefusalsOfANetworkServiceAreWordedInEachLanguage) {
  // The frame of the line is the same in both languages here; only the reason after the semicolon
  // differs.
  const RefusedRequest noToken{"192.0.2.1", "GET", Refusal::NoToken, ""};
  const RefusedRequest inside{"192.0.2.1", "GET", Refusal::AddressPrivate, "http://10.0.0.1/"};
  EXPECT_EQ(german.Refused(noToken), "Refused: 192.0.2.1 => GET; ohne gültigen Token");
  EXPECT_EQ(english.Refused(noToken), "Refused: 192.0.2.1 => GET; without a valid token");
  EXPECT_EQ(german.Refused(inside),
            "Refused: 192.0.2.1 => GET; Adresse im internen Netz: http://10.0.0.1/");
  EXPECT_EQ(english.Refused(inside),
            "Refused: 192.0.2.1 => GET; address inside the network: http://10.0.0.1/");
}

TEST_F(LocalizedServiceWordingTest, AFailureIsWordedInTheInterfacesLanguage) {
  EXPECT_EQ(german.FailedUnknown(), "HTTP service: Unbekannter Fehler");
  EXPECT_EQ(english.FailedUnknown(), "HTTP service: unknown error");
  const std::runtime_error plain("out of sockets");
  EXPECT_EQ(german.Failed(plain), "HTTP service: out of sockets");
  EXPECT_EQ(english.Failed(plain), "HTTP service: out of sockets");
  // An error the interface words keeps its wording inside the line.
  const FileError unwritable(FileError::Access::Write, "/a", "Keine Berechtigung");
  // Only the sentence around the path changes with the language. The reason was fixed when the
  // error was made, so it stays German in the English line.
  EXPECT_EQ(german.Failed(unwritable),
            "HTTP service: Datei /a kann nicht geschrieben werden: Keine Berechtigung");
  EXPECT_EQ(english.Failed(unwritable),
            "HTTP service: Cannot write the file /a: Keine Berechtigung");
}

}  // namespace
}  // namespace vistrel
