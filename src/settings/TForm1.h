#pragma once

namespace vistrel {

// One of the program's long-lived objects: the Options dialog.
class TForm1 {
 public:
  TForm1() = default;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;
};

extern TForm1* Form1;

}  // namespace vistrel
