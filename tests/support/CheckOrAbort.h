// A check for support code that runs outside GoogleTest (the fuzz targets and their replay
// programs): on failure it prints where and why, then aborts, so that libFuzzer or the replay
// program reports the input that tripped it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define CHECK_OR_ABORT(condition, ...)                                                  \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, #condition); \
      std::fprintf(stderr, __VA_ARGS__);                                                \
      std::fputc('\n', stderr);                                                         \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)
