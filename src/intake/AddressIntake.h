#pragma once

#include <string>
#include <string_view>

namespace vistrel {

// The addresses found in incoming text (clipboard or drop) that the batch
// list does not hold yet, compared without regard to case, each at most once
// and in the order found; joined with LF, ready to be appended as lines.
// Returns the empty text when nothing is new.
std::string NewAddresses(std::string_view batchText, std::string_view incoming);

// Appends lines (joined with LF) to a batch text so that each becomes a line
// of its own; returns the text to insert at the end of the batch text.
std::string AppendedLines(std::string_view batchText, std::string_view lines);

}  // namespace vistrel
