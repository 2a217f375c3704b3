#include <malloc.h>

#include "app/CommandLineStart.h"
#include "browser/PageFonts.h"

int main(int argc, char** argv) {
  // Images of a megabyte and more (drawings, strips, thumbnails) get pages
  // of their own that go back to the system when freed. Left to itself, the
  // allocator raises this bound to the largest block freed so far, after
  // which the strips of a tall page pile up in its heap, one more at each.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  // Before any thread: it sets the environment the page processes inherit.
  vistrel::PreparePageFonts();
  return vistrel::StartFromCommandLine(argc, argv);
}
