#pragma once

#include <optional>
#include <string>

namespace vistrel {

// What became of one address of the command line, as --json prints it.
struct CaptureReport {
  std::string address;       // as given
  std::string finalAddress;  // after redirects; empty when not loaded
  int pageStatus = 0;        // the page's own HTTP status; 0: none
  std::string file;          // the thumbnail written; empty when none
  int width = 0;             // of the thumbnail
  int height = 0;
  long long ms = 0;                  // from the start of the address to its end
  std::optional<std::string> error;  // why it failed
};

// One JSON object on one line, ending with a line break; every text is
// escaped, so an address cannot break the line or the object.
std::string JsonLine(const CaptureReport& report);

// Whether the command line may load the address: http, https, file, or an
// address without a scheme (a host name); the scheme of one it refuses.
std::optional<std::string> RefusedScheme(const std::string& address);

}  // namespace vistrel
