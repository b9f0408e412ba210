#pragma once
// What every fuzz target shares: a check that stops the run with a message when a reader breaks one of its own
// promises (the fuzzer keeps the input that did it).
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition, what)                                                        \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", std::string(what).c_str(),  \
                   __FILE__, __LINE__);                                                    \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)
