/*
 * Two single-pass scans rewrite captions marked with "&", one into GTK's underscore form and the
 * other into plain text.
 */
#include "app/Mnemonics.h"

namespace vistrel {

std::string MnemonicCaption(const std::string& caption) {
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '_') {
      // GTK takes a single underscore as the mnemonic mark, so a literal one is doubled: "a_b&c"
      // becomes "a__b_c".
      out += "__";
    } else if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (caption[i] == '&') {
      out += '_';
    } else {
      out += caption[i];
    }
  }
  return out;
}

std::string WithoutMnemonics(const std::string& caption) {
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (caption[i] != '&') {
      out += caption[i];
    }
  }
  return out;
}

}  // namespace vistrel
