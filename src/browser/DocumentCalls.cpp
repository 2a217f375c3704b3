/*
 * Turns each request into one ScriptCaller call: a page function, its named arguments, a reader
 * for the JavaScript answer and the caller's completion. Readers check the answer's type before
 * converting it and throw Error on a mismatch. Calls that expect no answer share a reader that
 * discards the value.
 */
#include "browser/DocumentCalls.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/Error.h"

namespace vistrel {
namespace {

void Ignore(JSCValue*) {}

}  // namespace

void DocumentCalls::MeasureScroll(Completion<ViewSize> done) {
  caller_.Call<ViewSize>(
      PageFunction::ScrollSize, {},
      [](JSCValue* value) {
        const std::vector<int> size = ReadNumbers(value, 2, "The page gave no size");
        return ViewSize{size[0], size[1]};
      },
      std::move(done));
}

void DocumentCalls::ReadOverflow(Completion<OverflowStyles> done) {
  caller_.Call<OverflowStyles>(
      PageFunction::ReadOverflow, {},
      [](JSCValue* value) {
        const std::vector<std::string> texts = ReadTexts(value, 4, "The page gave no styles");
        OverflowStyles styles;
        // The copy runs for as many texts as were read, so the count of 4 asked for above must fit
        // the array.
        std::copy(texts.begin(), texts.end(), styles.begin());
        return styles;
      },
      std::move(done));
}

void DocumentCalls::WriteOverflow(const OverflowStyles& styles, Completion<void> done) {
  ScriptArguments arguments;
  const char* names[] = {"htmlX", "htmlY", "bodyX", "bodyY"};
  // Position decides the meaning: styles[0] goes out as htmlX and styles[3] as bodyY, so names and
  // array must keep the same order.
  for (int i = 0; i < 4; ++i) arguments.Add(names[i], styles[i]);
  caller_.Call<void>(PageFunction::WriteOverflow, arguments, Ignore, std::move(done));
}

void DocumentCalls::ScrollPass(int maxHeight, unsigned waitMs, Completion<void> done) {
  caller_.Call<void>(
      PageFunction::ScrollPass,
      ScriptArguments().Add("maxHeight", maxHeight).Add("waitMs", static_cast<int>(waitMs)), Ignore,
      std::move(done));
}

void DocumentCalls::ScrollForStrip(int top, bool hideFloating, Completion<int> done) {
  caller_.Call<int>(
      PageFunction::ScrollForStrip,
      ScriptArguments().Add("top", top).Add("hideFloating", hideFloating ? 1 : 0),
      [](JSCValue* value) {
        // Without this check an undefined answer would convert to 0, which looks like a real
        // position at the top of the page.
        if (!jsc_value_is_number(value)) throw Error("The page gave no scroll position");
        return jsc_value_to_int32(value);
      },
      std::move(done));
}

void DocumentCalls::HasElement(const std::string& selector, Completion<bool> done) {
  caller_.Call<bool>(
      PageFunction::HasElement, ScriptArguments().Add("selector", selector),
      [](JSCValue* value) {
        // Checked first because any JavaScript value converts to a boolean; undefined would pass
        // for "no such element".
        if (!jsc_value_is_boolean(value)) throw Error("The page gave no answer");
        return jsc_value_to_boolean(value) != 0;
      },
      std::move(done));
}

void DocumentCalls::RestoreFloating(Completion<void> done) {
  caller_.Call<void>(PageFunction::RestoreFloating, {}, Ignore, std::move(done));
}

}  // namespace vistrel
