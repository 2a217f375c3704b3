/*
 * Checks, row by row, that MnemonicCaption turns a caption's & mark into GTK's underscore and that
 * WithoutMnemonics drops it, while && gives one plain & in both and a caption without a mark
 * passes unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/Mnemonics.h"

namespace vistrel {
namespace {

TEST(MnemonicsTest, TheAcceleratorMarkBecomesGtksOrIsDropped) {
  const struct {
    const char* caption;
    const char* mnemonic;
    const char* spoken;
  } cases[] = {
      {"&Datei", "_Datei", "Datei"},
      {"Ü&bernehmen", "Ü_bernehmen", "Übernehmen"},
      // An underscore of the text stays one in GTK's writing.
      {"Save_as &now", "Save__as _now", "Save_as now"},
      {"Drag && Drop", "Drag & Drop", "Drag & Drop"},
      {"ohne", "ohne", "ohne"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MnemonicCaption(c.caption), c.mnemonic) << c.caption;
    EXPECT_EQ(WithoutMnemonics(c.caption), c.spoken) << c.caption;
  }
}

}  // namespace
}  // namespace vistrel
