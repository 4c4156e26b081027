#pragma once

#include <cstdio>
#include <cstdlib>

// A property that must hold for every input. libFuzzer saves the input that breaks it.
#define REQUIRE(...)                                                             \
  do {                                                                           \
    if (!(__VA_ARGS__)) {                                                        \
      std::fprintf(stderr, "%s:%d: not %s\n", __FILE__, __LINE__, #__VA_ARGS__); \
      std::abort();                                                              \
    }                                                                            \
  } while (false)
