// The check of the fuzz targets.
#ifndef SURVEY_FUZZ_FUZZ_CHECK_H_
#define SURVEY_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

// Stops the run on a broken expectation, so that libFuzzer records the
// input. (assert would vanish under NDEBUG.)
#define FUZZ_CHECK(condition)                                               \
  do {                                                                      \
    if (!(condition)) {                                                     \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                   #condition);                                             \
      std::abort();                                                         \
    }                                                                       \
  } while (0)

#endif  // SURVEY_FUZZ_FUZZ_CHECK_H_
