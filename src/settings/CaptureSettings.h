#pragma once

#include <string>

#include "settings/CaptureOptions.h"
#include "settings/Settings.h"

namespace vistrel {

// The settings one capture reads: each option it was given in place of the
// setting of the same name, the setting otherwise. The settings themselves
// are never written, so the next capture finds them as they were.
class CaptureSettings {
 public:
  // A capture with nothing of its own.
  CaptureSettings(Settings& settings) : settings_(&settings) {}  // NOLINT: plain settings convert
  CaptureSettings(Settings& settings, CaptureOptions options)
      : settings_(&settings), options_(std::move(options)) {}

  int GetBrowserWidth() { return options_.browserWidth.value_or(settings_->GetBrowserWidth()); }
  int GetBrowserHeight() { return options_.browserHeight.value_or(settings_->GetBrowserHeight()); }
  bool GetBrowserFullHeight() {
    return options_.fullHeight.value_or(settings_->GetBrowserFullHeight());
  }
  int GetThumbWidth() { return options_.thumbWidth.value_or(settings_->GetThumbWidth()); }
  int GetThumbHeight() { return options_.thumbHeight.value_or(settings_->GetThumbHeight()); }
  int GetThumbImageTypeIndex() {
    return options_.imageType.value_or(settings_->GetThumbImageTypeIndex());
  }
  int GetBrowserImageTypeIndex() { return settings_->GetBrowserImageTypeIndex(); }
  std::string GetBrowserImageType() { return settings_->GetBrowserImageType(); }
  std::string GetFilterName() { return options_.filterName.value_or(settings_->GetFilterName()); }
  // A filter given without its width takes the setting's width as well.
  double GetFilterWidth() { return options_.filterWidth.value_or(settings_->GetFilterWidth()); }
  bool GetFilterNormalize() { return settings_->GetFilterNormalize(); }
  bool GetSaveSourceImage() { return settings_->GetSaveSourceImage(); }
  bool GetScrollPass() { return settings_->GetScrollPass(); }
  // The quality of a JPEG or WebP file; 0: the writer's own.
  int Quality() const { return options_.quality.value_or(0); }

  Settings& settings() { return *settings_; }
  const CaptureOptions& options() const { return options_; }

 private:
  Settings* settings_;
  CaptureOptions options_;
};

}  // namespace vistrel
