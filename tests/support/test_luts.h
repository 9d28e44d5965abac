/* The look-up table registry of tests that run no Runtime: one per test
   program, emptied by the fixtures between tests. */
#ifndef VANTREL_TESTS_TEST_LUTS_H
#define VANTREL_TESTS_TEST_LUTS_H

#include "engine/lut.h"

inline CalcLutRegistry *test_luts() {
  static CalcLutRegistry *const luts = calc_lut_registry_create();
  return luts;
}

#endif
