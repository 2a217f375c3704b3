#pragma once

#include <string>
#include <vector>

namespace vistrel {

// The functions our page scripts offer a capture, called by name.
enum class PageFunction {
  Ping,
  Viewport,
  ScrollSize,
  PageScroll,
  ReadOverflow,
  WriteOverflow,
  ScrollPass,
  ScrollForStrip,
  RestoreFloating,
  HasElement,
};

// The program's page scripts, kept as .js files among its resources. Each
// engine reads them once.
//
// They run in a world of their own: they see the page's document but none
// of its script globals, so a page that redefines window.innerWidth or the
// style prototype cannot mislead a capture. The library defines every
// PageFunction on one object of that world, `vistrel`; it is put into each
// top document as it starts, and a call to a document that started without
// it (the view's first, empty one) brings it along.
class PageScripts {
 public:
  static constexpr const char* kWorld = "vistrel";

  // Throws vistrel::Error when a script is missing from the resources.
  PageScripts();

  // Runs at the start of every frame's document and reports its start and
  // end on the channel kFrameChannel.
  const std::string& frameScript() const { return frameScript_; }
  static constexpr const char* kFrameChannel = "vistrelFrame";

  // Defines `vistrel` where it is not defined yet.
  const std::string& library() const { return library_; }

  // The body of an async function that calls `function` with the arguments
  // of these names, in this order, and answers [result]; null when the
  // document has no library. WithLibrary defines it first.
  std::string CallBody(PageFunction function, const std::vector<std::string>& arguments) const;
  std::string CallBodyWithLibrary(PageFunction function,
                                  const std::vector<std::string>& arguments) const;

  static const char* Name(PageFunction function);

 private:
  std::string frameScript_;
  std::string library_;
};

}  // namespace vistrel
