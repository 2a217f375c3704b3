#pragma once

#include <glib.h>

#include <optional>

namespace vistrel {

// The toolkit's choice between overlay and classic scrollbars, which the
// whole process shares and the page's process follows as it changes.
// Classic ones take their room beside the page and are always drawn;
// overlay ones, the toolkit's default, show only while the pointer moves,
// so a drawing never has them. Whatever was set before is put back when
// classic ones are no longer asked for, or when this object goes.
class ClassicScrollbars {
 public:
  ClassicScrollbars() = default;
  ~ClassicScrollbars() { Set(false); }
  ClassicScrollbars(const ClassicScrollbars&) = delete;
  ClassicScrollbars& operator=(const ClassicScrollbars&) = delete;

  void Set(bool classic);

 private:
  std::optional<gboolean> overlayBefore_;  // while classic ones are asked for
};

}  // namespace vistrel
