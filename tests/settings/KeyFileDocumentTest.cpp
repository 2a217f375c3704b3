#include <gtest/gtest.h>

#include "settings/KeyFileDocument.h"

namespace vistrel {
namespace {

TEST(KeyFileDocumentTest, EditsOneLineAndKeepsEverythingElse) {
  const std::string text =
      "# kept comment\n[State]\nwidth=dword:1\n\n[Config]\nLoglevel=7\nbroken line\n";
  KeyFileDocument doc(text);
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
  for (const std::string value : {" a", "a b", "x\\y", "l1\nl2\r\tend", "", "\\s"}) {
    EXPECT_EQ(UnescapeKeyFileValue(EscapeKeyFileValue(value)), value);
  }
}

}  // namespace
}  // namespace vistrel
