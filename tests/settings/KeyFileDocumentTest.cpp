/*
 * Checks an editable key file text and a lookup index built over the same kind of text. The
 * editing tests change a value and compare the whole text, so an edit that disturbs a comment, a
 * blank line or a broken line fails. The last test builds both objects from one text and asks them
 * the same names, because a value must not depend on which of the two read it.
 */
#include <gtest/gtest.h>

#include "settings/KeyFileDocument.h"
#include "settings/KeyFileIndex.h"

namespace vistrel {
namespace {

TEST(KeyFileDocumentTest, EditsOneLineAndKeepsEverythingElse) {
  const std::string text =
      "# kept comment\n[State]\nwidth=dword:1\n\n[Config]\nLoglevel=7\nbroken line\n";
  KeyFileDocument doc(text);
  // Group and key match without regard to case, and the line keeps its own spelling "width"; only
  // the part after the equals sign changes.
  doc.set("state", "WIDTH", "dword:2");
  EXPECT_EQ(doc.text(),
            "# kept comment\n[State]\nwidth=dword:2\n\n[Config]\nLoglevel=7\nbroken line\n");
}

TEST(KeyFileDocumentTest, AppendsToTheEndOfItsGroupOrAddsTheGroup) {
  KeyFileDocument doc("[State]\nwidth=dword:1\n\n[Config]\nLoglevel=7\n");
  doc.set("State", "height", "dword:2");
  doc.set("Other", "x", "sz:y");
  EXPECT_EQ(doc.text(),
            "[State]\nwidth=dword:1\nheight=dword:2\n\n[Config]\nLoglevel=7\n\n[Other]\nx=sz:y\n");
}

TEST(KeyFileDocumentTest, SameKeyInAnotherGroupIsAnotherValue) {
  KeyFileDocument doc("[A]\nk=1\n[B]\nk=2\n");
  EXPECT_EQ(doc.get("A", "k"), "1");
  EXPECT_EQ(doc.get("B", "k"), "2");
  EXPECT_FALSE(doc.get("C", "k").has_value());
}

TEST(KeyFileDocumentTest, EscapesRoundTrip) {
  // A literal backslash followed by s must come back as two characters, so the backslash itself
  // has to be escaped; otherwise it would read back as a space.
  for (const std::string value : {" a", "a b", "x\\y", "l1\nl2\r\tend", "", "\\s"}) {
    EXPECT_EQ(UnescapeKeyFileValue(EscapeKeyFileValue(value)), value);
  }
}

// The settings cache reads through the index, the writer through the
// document: both must read every line alike.
TEST(KeyFileDocumentTest, IndexAnswersAsTheDocument) {
  // The later loglevel wins over the earlier one, and the second [Config] continues the first.
  // "[State" opens no group, so width=dword:1 still belongs to [Config].
  const std::string text =
      "top=before any group\r\n"
      "[Config]\r\n"
      "  Loglevel = dword:3  \r\n"
      "loglevel=dword:4\r\n"
      "; Loglevel=dword:9\r\n"
      "=no key\r\n"
      "Path=\\s spaced\\tand\\\\\r\n"
      "[State\r\n"
      "width=dword:1\r\n"
      "[]\r\n"
      "nameless=1\r\n"
      "[Config]\r\n"
      "ThumbWidth=dword:400";
  const KeyFileDocument document(text);
  const KeyFileIndex index(text);
  struct Name {
    const char* group;
    const char* key;
  } names[] = {
      {"", "top"},          {"config", "LOGLEVEL"}, {"Config", "Path"},       {"Config", "width"},
      {"State", "width"},   {"", "nameless"},       {"Config", "ThumbWidth"}, {"Config", ""},
      {"Config", "missing"}};
  for (const auto& n : names) {
    EXPECT_EQ(index.get(n.group, n.key), document.get(n.group, n.key)) << n.group << "/" << n.key;
  }
  EXPECT_EQ(index.get("Config", "Loglevel"), "dword:4");
  // The escape \s gives the first space and the plain space after it the second.
  EXPECT_EQ(index.get("Config", "Path"), "  spaced\tand\\");
  EXPECT_EQ(index.get("Config", "width"), "dword:1");
  ASSERT_EQ(index.damagedHeaders().size(), 1u);
  EXPECT_EQ(index.damagedHeaders()[0].lineNumber, 8u);
  EXPECT_EQ(index.damagedHeaders()[0].text, "[State");
}

}  // namespace
}  // namespace vistrel
