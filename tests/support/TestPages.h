#pragma once

#include <string>

namespace vistrel::testing {

// A page of one colour from edge to edge, so that a thumbnail shows which
// page it is; body goes inside its body.
inline std::string ColourPage(const std::string& colour, const std::string& body = "") {
  return "<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;background:" + colour +
         "}</style></head><body>" + body + "</body></html>";
}

}  // namespace vistrel::testing
