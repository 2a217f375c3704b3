#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vistrel {

// The texts of one window that a language module replaces, in file order:
// "widget.property" and its text.
using FormTexts = std::vector<std::pair<std::string, std::string>>;

// One set of user-interface texts: the string table by numeric id and the
// texts of each window class. The built-in set holds the German string table;
// the German window texts are those the windows are built with.
class ResourceSet {
 public:
  static ResourceSet BuiltIn();
  // A language module: a key file with [Strings] (id=text) and one group per
  // window class (widget.property=text). Nothing when it cannot be read.
  static std::optional<ResourceSet> LoadFile(const std::string& path);
  // The same from the module's text; the path is only kept as Path(). Nothing
  // when the text is no key file.
  static std::optional<ResourceSet> Parse(const std::string& text, const std::string& path = {});

  // A module that lacks an id gives the empty text.
  std::string String(int id) const;
  // The texts of a window class, or nullptr when the set has none.
  const FormTexts* Form(const std::string& className) const;
  const std::map<int, std::string>& Strings() const { return strings_; }
  // Empty for the built-in set.
  const std::string& Path() const { return path_; }

 private:
  std::map<int, std::string> strings_;
  std::map<std::string, FormTexts> forms_;
  std::string path_;
};

// The current resource set; the built-in one until a module is loaded.
const ResourceSet& CurrentResources();
// A string-table text from the current resource set.
std::string LoadStr(int id);
// Makes the built-in set current again (tests, and the end of the program).
void RestoreBuiltInResources();

// The three-letter abbreviation of a language id ("DEU" for 7, "ENU" for 9);
// empty for an id no language has.
std::string AbbreviatedLanguageName(int languageId);
// The module file of an abbreviation: the executable's extension replaced by
// it, or "." and the abbreviation appended to a name without extension.
std::string LanguageModulePath(const std::string& executable, const std::string& abbreviation);
// Makes the module of the language current: the three-letter name first, then
// the two-letter name. Returns the loaded file, or nothing; then the current
// set stays.
std::optional<std::string> LoadLanguageModule(int languageId, const std::string& executable);
// The module beside the running executable.
std::optional<std::string> LoadLanguageModule(int languageId);

// Ids of the string-table texts that code fetches by name.
namespace sid {
inline constexpr int kMenuFile = 65001;
inline constexpr int kShowLog = 64937;
inline constexpr int kCloseLog = 64939;
inline constexpr int kClipboardOn = 64940;
inline constexpr int kClipboardOff = 64942;
inline constexpr int kUntitled = 64999;
inline constexpr int kConfirmOverwrite = 65000;
inline constexpr int kOptionsTitle = 64917;
inline constexpr int kFolderBrowserTitle = 64921;
}  // namespace sid

}  // namespace vistrel
