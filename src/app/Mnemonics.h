#pragma once

#include <string>

namespace vistrel {

// Captions mark their accelerator letter with "&", as the language modules
// write them; "&&" is a plain "&".

// A caption as GTK writes a mnemonic, with "_".
std::string MnemonicCaption(const std::string& caption);
// A caption without its marks, as a screen reader should say it.
std::string WithoutMnemonics(const std::string& caption);

}  // namespace vistrel
