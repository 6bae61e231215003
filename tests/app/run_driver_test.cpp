/*
 * Runs the whole driver against a small board in a scratch directory and judges it by exit code,
 * console text and the shared run state. RunWith stands in for main: it returns the code when the
 * program ended through ProgramExit, or -1 when RunKorvel came back, whose own result is then in
 * returned_. The tests go from runs that stop at the usage or configuration screen, through one
 * that stops after the settings are read, to one that completes.
 */
#include "app/run_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "run/run_state.h"
#include "support/fake_services.h"
#include "support/scratch_dir.h"
#include "support/screen_reader.h"

namespace korvel::app {
namespace {

using test::ColorIs;
using test::RowText;
using test::TextAt;

const std::string kGoodConfig = "Test Board\r\nunused\r\nBBS\r\nBBS\\NODE1\r\nDOORBUL\r\n70000\r\n";

class RunDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ConsoleResetForTest();
    services_.State().KeyWaiting = true;  // the screens end at their first poll
  }

  // The configuration and the two data files that the driver looks for under the main and the node
  // path. NODE.DAT and the caller log are not made here, so a run on this board alone does not
  // complete.
  void MakeBoard() {
    test::WriteFile(dir_.At("KORVEL.1"), kGoodConfig);
    test::WriteFile(dir_.At("BBS/SYSDAT1.DAT"), "x");
    test::WriteFile(dir_.At("BBS/NODE1/SYSDAT2.DAT"), "x");
  }

  // Runs the program with these arguments; the exit code, or -1 when it returned.
  int RunWith(std::vector<std::string> args) {
    // The name must go in before the pointers are collected, because an insert moves the strings
    // and would leave earlier pointers dangling.
    args.insert(args.begin(), "KORVEL");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    try {
      returned_ = RunKorvel(ParseCommandLine(static_cast<int>(args.size()), argv.data()));
      return -1;
    } catch (const test::ProgramExit& e) {
      return e.Code;
    }
  }

  test::FakeServices services_;
  test::ScratchDir dir_;
  // Stays -1 when the run ended through ProgramExit.
  int returned_ = -1;
};

struct EarlyEndCase {
  const char* What;
  std::function<void(test::ScratchDir&)> Change;  // applied to a good board
  std::vector<std::string> Args;
  std::string Row5;
  std::string Row9;  // the message of the configuration error screen
};

const std::string kUsageRow5 = "Please check your command line....Program Usage is as follows:";
const std::string kConfigRow5 = "Please check your configuration";
const std::string kUsageRow9 = "   where: <ConfigFile> is the name of the configuration file.";

// Each entry breaks a good board in one way or passes unfit arguments. With both paths wrong the
// main path is the one reported, so it is checked first. A configuration of two lines fails the
// same way, because its third line, the main path, reads as empty.
std::vector<EarlyEndCase> EarlyEnds() {
  // The board stays good, so the arguments alone cause the end.
  auto none = [](test::ScratchDir&) {};
  return {
      {"no argument", none, {}, kUsageRow5, kUsageRow9},
      {"two arguments", none, {"KORVEL.1", "KORVEL.1"}, kUsageRow5, kUsageRow9},
      {"missing configuration file", none, {"KORVEL.2"}, kUsageRow5, kUsageRow9},
      {"a directory as argument",
       [](test::ScratchDir& d) { test::MakeDirs(d.At("CONFDIR")); },
       {"CONFDIR"},
       kUsageRow5,
       kUsageRow9},
      {"a hidden file as argument",
       [](test::ScratchDir& d) { test::WriteFile(d.At(".KORVEL.1"), kGoodConfig); },
       {".KORVEL.1"},
       kUsageRow5,
       kUsageRow9},
      {"no SYSDAT1.DAT",
       [](test::ScratchDir& d) { std::filesystem::remove(d.At("BBS/SYSDAT1.DAT")); },
       {"KORVEL.1"},
       kConfigRow5,
       "Main BBS Path is incorrect"},
      {"both paths wrong",
       [](test::ScratchDir& d) { std::filesystem::remove_all(d.At("BBS")); },
       {"KORVEL.1"},
       kConfigRow5,
       "Main BBS Path is incorrect"},
      {"no SYSDAT2.DAT",
       [](test::ScratchDir& d) { std::filesystem::remove(d.At("BBS/NODE1/SYSDAT2.DAT")); },
       {"KORVEL.1"},
       kConfigRow5,
       "Node Path is incorrect"},
      {"SYSDAT2.DAT under the main path only",
       [](test::ScratchDir& d) {
         // The file does exist on the board, but under the main path; the driver must look for it
         // under the node path.
         test::WriteFile(d.At("BBS/SYSDAT2.DAT"), "x");
         std::filesystem::remove(d.At("BBS/NODE1/SYSDAT2.DAT"));
       },
       {"KORVEL.1"},
       kConfigRow5,
       "Node Path is incorrect"},
      {"configuration of two lines",
       [](test::ScratchDir& d) { test::WriteFile(d.At("KORVEL.1"), "Board\r\nunused\r\n"); },
       {"KORVEL.1"},
       kConfigRow5,
       "Main BBS Path is incorrect"},
      {"SYSDAT1.DAT is a directory",
       [](test::ScratchDir& d) {
         // The file has to go first, since the directory takes the same name.
         std::filesystem::remove(d.At("BBS/SYSDAT1.DAT"));
         test::MakeDirs(d.At("BBS/SYSDAT1.DAT"));
       },
       {"KORVEL.1"},
       kConfigRow5,
       "Main BBS Path is incorrect"},
  };
}

TEST_F(RunDriverTest, EarlyEndsShowTheirScreenUnderTheBannerAndExitWith1) {
  for (const auto& c : EarlyEnds()) {
    SCOPED_TRACE(c.What);
    // Each case gets its own board, so what one case removes is not missing in the next.
    test::ScratchDir dir;
    test::WriteFile(dir.At("KORVEL.1"), kGoodConfig);
    test::WriteFile(dir.At("BBS/SYSDAT1.DAT"), "x");
    test::WriteFile(dir.At("BBS/NODE1/SYSDAT2.DAT"), "x");
    c.Change(dir);
    // SetUp ran once for the whole loop; without this the rows of the previous case would still be
    // on the screen.
    platform::ConsoleResetForTest();
    std::vector<std::string> before;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
      before.push_back(e.path().string());

    EXPECT_EQ(RunWith(c.Args), 1);

    EXPECT_EQ(TextAt(19, 1, 43), "Zelkor Door Usage Bulletin Generator v. 3.0");
    EXPECT_TRUE(ColorIs(19, 1, 43, 14));
    // The title's 43 characters from column 19 end at column 61, with nothing behind them.
    EXPECT_EQ(RowText(1).size(), 61u);
    std::string second = RowText(2);
    std::size_t start = second.find_first_not_of(' ');
    // Without any text in the row, the arithmetic below would start from npos.
    ASSERT_NE(start, std::string::npos);
    std::size_t length = second.size() - start;
    // find counts from 0 and the console from 1, hence the + 1. A text of 40 characters starts at
    // 41 - 20 = 21 and ends at column 60.
    EXPECT_EQ(start + 1, 41 - length / 2);  // centred with the line-end formula
    EXPECT_TRUE(ColorIs(static_cast<int>(start) + 1, 2, static_cast<int>(length), 13));
    EXPECT_EQ(RowText(5), c.Row5);
    EXPECT_EQ(RowText(9), c.Row9);

    std::vector<std::string> after;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
      after.push_back(e.path().string());
    EXPECT_EQ(before.size(), after.size()) << "the driver wrote a file";
  }
}

TEST_F(RunDriverTest, SettingsOfLinesOneToSixAreKeptForTheLaterSteps) {
  MakeBoard();
  // No NODE.DAT: the display directory step ends the program, after the settings are read.
  EXPECT_EQ(RunWith({"KORVEL.1"}), 1);
  // The state is global, so it can still be read after the exception has ended the run.
  const run::RunState& state = run::State();
  EXPECT_EQ(state.ConfigFileName, "KORVEL.1");
  EXPECT_EQ(state.BoardName, "Test Board");
  EXPECT_EQ(state.Line2, "unused");
  EXPECT_EQ(state.MainBbsPath, "BBS");
  EXPECT_EQ(state.NodePath, "BBS\\NODE1");
  // The level is kept in 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(state.SecurityLevel, 4464);
}

TEST_F(RunDriverTest, CompleteRunReturns0InLightGreyAfterTheBulletinStep) {
  MakeBoard();
  test::WriteFile(dir_.At("BBS/NODE1/NODE.DAT"), std::string(256, '\0'));
  test::WriteFile(dir_.At("BBS/MWORK/CALLERS.LOG"),
                  "****************************************\r\nCaller logged on\r\n");
  test::MakeDirs(dir_.At("BBS/DISPLAY"));
  test::WriteFile(dir_.At("KORVEL.DAT"), "");
  // Row 9 is where the error screens put their message, so a run that ended early says why in the
  // failure text.
  EXPECT_EQ(RunWith({"KORVEL.1"}), -1) << RowText(9);
  EXPECT_EQ(returned_, 0);
  const run::RunState& state = run::State();
  EXPECT_EQ(state.BulletinBase, "BBS\\DISPLAY\\DOORBUL");
  EXPECT_EQ(state.CallerLogPath, "BBS\\MWORK\\CALLERS.LOG");
  EXPECT_EQ(platform::ConsoleColor(), 7);
  EXPECT_EQ(platform::ConsoleWhereX(), 1);
}

}  // namespace
}  // namespace korvel::app
