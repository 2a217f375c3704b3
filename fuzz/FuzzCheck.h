#pragma once

#include <cstdio>
#include <cstdlib>

// A broken property ends the run at once: libFuzzer keeps the input as a
// crash, and a corpus check fails its test and names the line that broke.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)
