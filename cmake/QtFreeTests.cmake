# SPDX-License-Identifier: MIT
# The Qt-free tests, built into the Linux test run and, as Windows programs
# under Wine, into the Windows one: their sources named once for both.
set(PLUMERO_ENGINE_TEST_SOURCES
  ${PROJECT_SOURCE_DIR}/tests/RandomSourceTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/StrokeRulesTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/LineRasterTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/PixelCanvasTest.cpp)
# The fuzz checks over the script reader, the stroke rules and the canvas,
# one file a checker, and the test that replays the kept inputs through them.
set(PLUMERO_FUZZ_CHECK_SOURCES
  ${PROJECT_SOURCE_DIR}/fuzz/FuzzCheck.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/ScriptCheck.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/EventStreamCheck.cpp)
set(PLUMERO_FUZZ_REGRESSION_SOURCES ${PROJECT_SOURCE_DIR}/fuzz/FuzzRegressionTest.cpp)
