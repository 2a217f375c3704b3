#pragma once

#include <webkit2/webkit2.h>

#include "base/Result.h"
#include "browser/ScriptCaller.h"
#include "browser/ViewSize.h"
#include "image/Bitmap.h"

namespace vistrel {

// Draws what the view shows, at its size, into a 32-bit bitmap
// (PixelFormat::Bgra32). WebKit's snapshot leaves out the room of classic
// scrollbars; they are drawn in there for the page's scroll position. A
// size GTK or cairo cannot hold fails before anything is drawn.
void DrawView(WebKitWebView* view, ViewSize size, ScriptCaller& caller, Completion<Bitmap> done);

}  // namespace vistrel
