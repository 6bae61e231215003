// The test programs' main: runs the tests, or, when the program was started as a second
// process of a test, that process's body.
#include <gtest/gtest.h>

#include "support/child_process.h"

int main(int argc, char** argv) {
  int code = 0;
  if (korvel::test::ChildProcess::RunAskedBody(argc, argv, code)) return code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
