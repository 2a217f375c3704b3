#pragma once

#include "base/Error.h"

namespace vistrel {

// A capture without a folder to write its files to (SaveDirectory empty).
// Typed so that the interface can word the message in its own language; the
// message itself is the German one.
class NoSaveDirectoryError : public Error {
 public:
  NoSaveDirectoryError() : Error("Kein Verzeichnis für die Snapshots angegeben") {}
};

}  // namespace vistrel
