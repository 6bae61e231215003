// The program-wide I/O result and the runtime's report of a failed checked operation.
#include "share/io_result.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "support/fake_services.h"
#include "support/screen_text.h"

namespace korvel::share {
namespace {

using test::FakeServices;
using test::ProgramExit;
using test::ScreenRow;

class IoResultTest : public ::testing::Test {
 protected:
  // The pending result is program-wide and would carry over from test to test, so it is read away
  // here and again in the destructor. The services_ member is already constructed when this body
  // runs.
  IoResultTest() {
    IoResult();
    platform::ConsoleResetForTest();
  }
  ~IoResultTest() override { IoResult(); }
  FakeServices services_;
};

TEST_F(IoResultTest, ReadingTheResultClearsIt) {
  EXPECT_FALSE(IoPending());
  SetIoResult(2);
  EXPECT_TRUE(IoPending());
  EXPECT_EQ(IoResult(), 2);
  EXPECT_FALSE(IoPending());
  EXPECT_EQ(IoResult(), 0);
}

TEST_F(IoResultTest, ZeroRecordsNothingAndALaterFailureReplacesAnEarlierOne) {
  SetIoResult(5);
  // Success does not wipe out a failure: the 5 stays pending through this call, and only the next
  // nonzero code, 162, takes its place.
  SetIoResult(0);
  EXPECT_TRUE(IoPending());
  SetIoResult(162);
  EXPECT_EQ(IoResult(), 162);
}

TEST_F(IoResultTest, CheckIoWithNothingPendingGoesOn) {
  EXPECT_NO_THROW(CheckIo());
  EXPECT_EQ(ScreenRow(1), "");
}

TEST_F(IoResultTest, CheckIoEndsTheProgramWithTheRuntimeReport) {
  for (uint16_t code : {uint16_t{2}, uint16_t{100}, uint16_t{162}}) {
    SCOPED_TRACE(code);
    // Each pass needs an empty screen, or the report would not land on row 1.
    platform::ConsoleResetForTest();
    SetIoResult(code);
    try {
      // With the fake services the end of the program arrives as a ProgramExit exception, so the
      // test survives it and can compare the exit code with the reported number.
      CheckIo();
      ADD_FAILURE() << "CheckIo returned";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.Code, code);
    }
    EXPECT_EQ(ScreenRow(1), "Runtime error " + std::to_string(code));
    // The report ends its line.
    EXPECT_EQ(platform::ConsoleWhereX(), 1);
    EXPECT_EQ(platform::ConsoleWhereY(), 2);
  }
}

TEST_F(IoResultTest, RuntimeErrorReportsTheNumberItIsGiven) {
  try {
    RuntimeError(103);
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.Code, 103);
  }
  EXPECT_EQ(ScreenRow(1), "Runtime error 103");
}

}  // namespace
}  // namespace korvel::share
