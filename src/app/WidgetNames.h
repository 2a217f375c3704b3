/*
 * Holds the fixed spellings as character arrays, in one namespace per window, so that short
 * constants such as kGroup and kOk can recur with different values. A text is addressed by its
 * group's kGroup together with a name from the same namespace, which is why two groups may share a
 * name. The constants are arrays and not std::string: == compares addresses, and kLinkPrefix + 1
 * points at "ink" instead of making "Link1", so convert to std::string before joining or
 * comparing.
 */
#pragma once

// The names that language modules address: the group that holds each
// window's texts, and the widget names inside it ("btnBack.Hint=..."). They
// are part of the module file format, so they keep their spelling whatever
// the code calls the widgets. Toolbar buttons, menu items and task-pane
// items are named after their commands.
namespace vistrel::widget_names {

namespace main_window {
inline constexpr char kGroup[] = "TVistrelWnd";
inline constexpr char kWindow[] = "VistrelWnd";
inline constexpr char kMenuBar[] = "MainMenu1";
inline constexpr char kToolbar[] = "ToolBar1";
// Holds "AddressBar", while kAddressBar below holds "IEAddress1"; swapping the two constants still
// compiles but names the other widget.
inline constexpr char kAddressRow[] = "AddressBar";
inline constexpr char kBack[] = "btnBack";
inline constexpr char kForward[] = "btnForward";
inline constexpr char kReload[] = "btnReload";
// The same string as kCancel in options_dialog; only the group tells this "btnCancel" from the one
// there.
inline constexpr char kStop[] = "btnCancel";
inline constexpr char kHome[] = "btnHome";
inline constexpr char kGo[] = "tbGo";
inline constexpr char kSnapshot[] = "tbSnapshot";
inline constexpr char kAddressBar[] = "IEAddress1";
inline constexpr char kTaskScroll[] = "ScrollBox1";
inline constexpr char kViewBar[] = "ViewBar";
inline constexpr char kRunBar[] = "RunBar";
inline constexpr char kSettingsBar[] = "SettingsBar";
inline constexpr char kPages[] = "Pager";
// This and kBatchPage spell the same page names that ActivePageName is declared to return.
inline constexpr char kBrowserPage[] = "BrowserPage";
inline constexpr char kBatchPage[] = "BatchPage";
// Written with a small b, unlike the window's WebBrowser1 handler names; an exact comparison with
// the other spelling fails.
inline constexpr char kBrowser[] = "Webbrowser1";
inline constexpr char kBatchLabel[] = "BatchLabel";
inline constexpr char kBatchList[] = "BatchEdit";
inline constexpr char kLogPanel[] = "DebugPanel";
inline constexpr char kLogClose[] = "SpeedButton1";
inline constexpr char kLogView[] = "LogView";
inline constexpr char kStatusBar[] = "StatusBar";
inline constexpr char kStatusPanel0[] = "StatusPanel0";
inline constexpr char kProgressBar[] = "ProgressBar1";
}  // namespace main_window

namespace options_dialog {
// Group and dialog differ only by the leading T: "TForm1" is the group of the texts, "Form1" the
// dialog itself.
inline constexpr char kGroup[] = "TForm1";
inline constexpr char kDialog[] = "Form1";
inline constexpr char kTabs[] = "PageControl1";
inline constexpr char kBrowserTab[] = "BrowserTab";
inline constexpr char kThumbnailsTab[] = "ThumbnailsTab";
inline constexpr char kAdvancedTab[] = "AdvancedTab";
inline constexpr char kBrowserGroup[] = "GroupBoxBrowser";
inline constexpr char kBrowserOptionsGroup[] = "GroupBoxBrowserOptions";
inline constexpr char kScrollPass[] = "ScrollPass";
inline constexpr char kThumbnailsGroup[] = "GroupBoxThumbnails";
inline constexpr char kSavingGroup[] = "GroupBoxSaving";
inline constexpr char kBrowseFolder[] = "btnSaveDirectory";
inline constexpr char kFilterGroup[] = "GroupBoxFilter";
// The two buttons that step the filter width have separate names, so each can be addressed alone.
inline constexpr char kFilterWidthUp[] = "SpinButton1Up";
inline constexpr char kFilterWidthDown[] = "SpinButton1Down";
inline constexpr char kLanguageGroup[] = "GroupBoxLanguage";
inline constexpr char kServiceGroup[] = "GroupBoxService";
inline constexpr char kServiceDescription[] = "ServiceDescription";
inline constexpr char kHttpPortLabel[] = "HttpPortLabel";
inline constexpr char kServiceViewsLabel[] = "ServiceViewsLabel";
inline constexpr char kLoadGroup[] = "GroupBoxLoad";
inline constexpr char kLoadDescription[] = "LoadDescription";
inline constexpr char kLoadTimeoutLabel[] = "LoadTimeoutLabel";
inline constexpr char kFilterNormalize[] = "CheckBoxFilterNormalize";
inline constexpr char kPacingGroup[] = "GroupBoxPacing";
inline constexpr char kPacingDescription[] = "PacingDescription";
inline constexpr char kQueueIntervalLabel[] = "QueueIntervalLabel";
inline constexpr char kReadyIntervalLabel[] = "ReadyIntervalLabel";
inline constexpr char kRequestPauseLabel[] = "RequestPauseLabel";
inline constexpr char kOk[] = "btnOk";
inline constexpr char kApply[] = "btnApply";
inline constexpr char kCancel[] = "btnCancel";
}  // namespace options_dialog

namespace about_dialog {
inline constexpr char kGroup[] = "TAboutBox";
inline constexpr char kDialog[] = "AboutBox";
inline constexpr char kBanner[] = "Banner";
inline constexpr char kProductImage[] = "ProductImage";
// TAboutBox calls this member WhiteArea, so the string cannot be derived from the member's name.
inline constexpr char kWhiteArea[] = "AboutWhite";
inline constexpr char kProductName[] = "ProductName";
inline constexpr char kProductSubtitle[] = "ProductSubtitle";
inline constexpr char kVersion[] = "Version";
inline constexpr char kMoreInfo[] = "MoreInfo";
// The links are "Link1" to "Link4".
inline constexpr char kLinkPrefix[] = "Link";
// Differs from "btnOk", the value of kOk in options_dialog, so the namespace decides which button
// is meant.
inline constexpr char kOk[] = "OKButton";
}  // namespace about_dialog

}  // namespace vistrel::widget_names
