#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vistrel {

// The ids of the string table. The numbers are those of every language
// module's [Strings] group, so they never change.
enum class StringId : int {
  // Menus and the batch file dialogs.
  MenuFile = 65001,
  MenuFileHint = 65002,
  MenuEdit = 65003,
  MenuEditHint = 65004,
  MenuExtra = 65005,
  MenuExtraHint = 65006,
  MenuHelp = 65007,
  MenuHelpHint = 64976,
  OpenDialogTitle = 64977,
  OpenDialogFilter = 64978,
  SaveDialogTitle = 64979,
  SaveDialogFilter = 64980,
  SaveAnyDialogTitle = 64981,
  SaveAnyDialogFilter = 64982,
  // Commands of the toolbar and the task pane: caption, then hint.
  ToolFileNew = 64973,
  ToolFileNewHint = 64974,
  ToolFileOpen = 64975,
  ToolFileOpenHint = 64944,
  ToolFileSave = 64945,
  ToolFileSaveHint = 64946,
  ToolFileSaveAs = 64947,
  ToolFileSaveAsHint = 64948,
  ToolFileSend = 64949,
  ToolFileSendHint = 64950,
  ToolFileExit = 64951,
  ToolFileExitHint = 64952,
  ToolEditCut = 64953,
  ToolEditCutHint = 64954,
  ToolEditCopy = 64955,
  ToolEditCopyHint = 64956,
  ToolEditPaste = 64957,
  ToolEditPasteHint = 64958,
  ToolShowBrowser = 64959,
  ToolShowBrowserHint = 64928,
  ToolShowBatch = 64929,
  ToolShowBatchHint = 64930,
  ToolShowLog = 64931,
  ToolShowLogHint = 64932,
  ToolCloseLog = 64933,
  ToolCloseLogHint = 64934,
  ToolShowOptions = 64935,
  ToolShowOptionsHint = 64936,
  ToolToggleLog = 64937,
  ToolToggleLogHint = 64938,
  ToolToggleClipboardMonitor = 64940,
  ToolToggleClipboardMonitorHint = 64941,
  ToolHelpAbout = 64943,
  ToolHelpAboutHint = 64912,
  ToolCreateSnapshot = 64913,
  ToolCreateSnapshotHint = 64914,
  ToolCreateSnapshots = 64915,
  ToolCreateSnapshotsHint = 64916,
  // Commands of the menus: caption, then hint.
  FileNew = 64983,
  FileNewHint = 64984,
  FileOpen = 64985,
  FileOpenHint = 64986,
  FileSave = 64987,
  FileSaveHint = 64988,
  FileSaveAs = 64989,
  FileSaveAsHint = 64990,
  FileSend = 64991,
  FileSendHint = 64960,
  FileExit = 64961,
  FileExitHint = 64962,
  EditCut = 64963,
  EditCutHint = 64964,
  EditCopy = 64965,
  EditCopyHint = 64966,
  EditPaste = 64967,
  EditPasteHint = 64968,
  ShowOptions = 64969,
  ShowOptionsHint = 64970,
  HelpAbout = 64971,
  HelpAboutHint = 64972,
  // The Options dialog.
  OptionsTitle = 64917,
  OptionsOk = 64918,
  OptionsApply = 64919,
  OptionsCancel = 64920,
  FolderBrowserTitle = 64921,
  BrowserTab = 64922,
  ThumbnailsTab = 64923,
  AdvancedTab = 64924,
  BrowserGroup = 64925,
  BrowserSizeDescription = 64926,
  BrowserHeight = 64927,
  BrowserWidth = 64896,
  BrowserFormat = 64897,
  SaveSourceImage = 64898,
  BrowserOptionsGroup = 64899,
  ShowScrollbarsDescription = 64900,
  ShowScrollbars = 64901,
  FullHeightDescription = 64902,
  FullHeight = 64903,
  ThumbnailsGroup = 64904,
  ThumbnailSizeDescription = 64905,
  ThumbnailHeight = 64906,
  ThumbnailWidth = 64907,
  ThumbnailFormat = 64908,
  AutoName = 64909,
  SavingGroup = 64910,
  SaveDirectoryDescription = 64911,
  SaveDirectory = 64880,
  FilterGroup = 64881,
  FilterDescription = 64882,
  FilterName = 64883,
  FilterWidth = 64884,
  LanguageGroup = 64885,
  Language = 64886,
  LanguageRestartHint = 64887,
  // Fetched when needed.
  CloseLog = 64939,
  ClipboardMonitorOff = 64942,
  Untitled = 64999,
  ConfirmOverwrite = 65000,
  // Messages and message box buttons.
  NotAFloat = 64992,
  HttpBindFailed = 64993,
  AlreadyRunning = 64994,
  AnswerYes = 64995,
  AnswerNo = 64996,
  CannotOpenAddress = 64997,
  FileUnreadable = 64888,
  FileUnwritable = 64889,
  // A capture's failures, in the log and on the command line.
  PageNotLoaded = 63800,
  NoAddress = 63801,
  CaptureLoadFailed = 63802,
  CaptureNotLoaded = 63803,
  CaptureTimedOut = 63804,
  CaptureNoFile = 63805,
  NotAPageButADownload = 63806,
  // The HTTP service's further refusals.
  ServiceNoToken = 63807,
  ServiceAddressPrivate = 63808,
  // The command line: the help, what is wrong with a call, a start without
  // a display.
  Usage = 64879,
  UsageMore = 64878,
  UsageUnknownOption = 64877,
  UsageOutputTwice = 64876,
  UsageOutputWithoutFolder = 64875,
  UsageOutputWithoutCapture = 64874,
  UsageCaptureWithoutAddress = 64873,
  NoDisplayOwnXvfb = 64872,
  DisplayUnopenable = 64871,
  HandedOverWithoutDisplay = 64870,
  XvfbNoPipe = 64869,
  XvfbNotStarted = 64868,
  XvfbNamedNoDisplay = 64867,
  // The HTTP service's log: a refused request and its reasons, a failure.
  ServiceRefused = 64866,
  ServiceMethodNotServed = 64865,
  ServiceAddressNotServed = 64864,
  ServiceFailed = 64863,
  ServiceFailedUnknown = 64862,
  // Errors of the layers below: images, filters, settings, captures.
  ImageEmpty = 64861,
  ImageNoSizeOfFormat = 64860,
  ImageTooLargeForFile = 64859,
  FilterZeroScale = 64858,
  FilterWidthInvalid = 64857,
  FilterWidthTooLarge = 64856,
  SettingsKeyNotCreated = 64855,
  SettingsDataNotSet = 64854,
  NoSaveDirectory = 64853,
  FileNotReplaced = 64852,
  // The single-instance rule.
  InstanceExecutablePathUnreadable = 64851,
  InstanceNoRunningCopy = 64850,
  InstanceHandOverFailed = 64849,
  InstanceNoAnswer = 64848,
  // The desktop: batch progress and summary, the output folder, quitting
  // with a changed batch list, a second start's addresses, the gallery.
  ToolStopBatch = 63700,
  ToolStopBatchHint = 63701,
  ToolOpenOutputFolder = 63702,
  ToolOpenOutputFolderHint = 63703,
  BatchSummary = 63704,
  BatchStoppedSummary = 63705,
  BatchRunning = 63706,
  SnapshotSaved = 63707,
  AskSaveBatch = 63708,
  AnswerSave = 63709,
  AnswerDiscard = 63710,
  AnswerCancel = 63711,
  SecondStartAdded = 63712,
  FolderUnopenable = 63713,
  BatchGalleryTitle = 63714,
  // The command line's --jobs.
  UsageJobsNotANumber = 63715,
  UsageJobsWithoutCapture = 63716,
};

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
  std::string String(StringId id) const { return String(static_cast<int>(id)); }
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

// The language of the built-in texts.
inline constexpr int kGermanLanguageId = 7;

// The texts the program shows: the built-in German set until a language
// module is loaded. The program owns one and hands it to whoever shows texts.
class Localization {
 public:
  Localization() : current_(ResourceSet::BuiltIn()) {}

  std::string Text(StringId id) const { return current_.String(id); }
  const ResourceSet& resources() const { return current_; }
  // The language of the current texts: German (7) for the built-in set.
  int languageId() const { return languageId_; }

  // Makes the module of the language current: beside the executable, then
  // in the installed program's data folder; in each the three-letter name
  // first, then the two-letter name. Returns the loaded file, or nothing;
  // then the current set stays.
  std::optional<std::string> LoadLanguageModule(int languageId, const std::string& executable);
  // The module beside the running executable.
  std::optional<std::string> LoadLanguageModule(int languageId);

  // The first texts of a start, by the system's languages as the locale
  // names them, most wanted first ("en_GB.UTF-8", "en", "C"): the first that
  // the program knows decides. Its module becomes current; German, a
  // language without a module or no known language keeps the built-in set.
  void ChooseSystemLanguage(const std::vector<std::string>& localeNames,
                            const std::string& executable);
  // The language the user configured: its module, or the built-in set for
  // German, which needs none. Any other language without a module keeps the
  // current texts.
  void SwitchLanguage(int languageId, const std::string& executable);

 private:
  ResourceSet current_;
  int languageId_ = kGermanLanguageId;
};

// The language id of a locale name such as "en_GB.UTF-8", "de" or "zh_CN":
// 0 for "C", "POSIX" and languages the program has no id for.
int LanguageIdOfLocale(const std::string& localeName);
// The name gettext and the toolkit know a language id by ("en", "de"); empty
// for an id no language has.
std::string LocaleNameOfLanguage(int languageId);
// The system's languages as the locale names them, most wanted first, from
// the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); no toolkit needed.
std::vector<std::string> SystemLanguages();
// The running executable's path; empty when the system does not tell it.
std::string ExecutablePathOrEmpty();

// The three-letter abbreviation of a language id ("DEU" for 7, "ENU" for 9);
// empty for an id no language has.
std::string AbbreviatedLanguageName(int languageId);
// The module file of an abbreviation: the executable's extension replaced by
// it, or "." and the abbreviation appended to a name without extension.
std::string LanguageModulePath(const std::string& executable, const std::string& abbreviation);
// The same file name in the data folder of an installed program:
// <prefix>/share/vistrel/ for an executable in <prefix>/bin/.
std::string InstalledLanguageModulePath(const std::string& executable,
                                        const std::string& abbreviation);

}  // namespace vistrel
