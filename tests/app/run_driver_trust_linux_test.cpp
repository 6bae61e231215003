// The run driver's part in a run as root: each file the run reads its settings from or writes
// is judged before its first open (run/board_trust.h). Giving files away takes root, and the
// rule holds for runs as root alone: as another user these tests skip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "platform/console.h"
#include "run/board_trust.h"
#include "run/failure_line.h"
#include "support/fake_services.h"
#include "support/scratch_dir.h"
#include "support/screen_reader.h"

namespace korvel::app {
namespace {

using test::RowText;

const std::string kGoodConfig = "Test Board\r\nunused\r\nBBS\r\nBBS\\NODE1\r\nDOORBUL\r\n70000\r\n";

class RunDriverTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the rule holds for runs as root; giving files away too";
    services_.State().KeyWaiting = true;  // the screens end at their first poll
  }

  // Runs the program with these arguments; the exit code, or -1 when it returned.
  static int RunWith(std::vector<std::string> args) {
    args.insert(args.begin(), "KORVEL");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    try {
      RunKorvel(ParseCommandLine(static_cast<int>(args.size()), argv.data()));
      return -1;
    } catch (const test::ProgramExit& e) {
      return e.Code;
    }
  }

  test::FakeServices services_;
};

struct TrustCase {
  const char* What;
  std::vector<std::string> Args;
  const char* Entry;  // below the scratch directory ("" for itself)
  bool GiveAway;      // given to another user; else its mode gets `Mode`
  mode_t Mode;
  std::string Reason;  // the standard error line's words after the path
};

// A run as root reads its settings from and writes only what root alone can change: at the
// first entry on the way to one of those files that another user may change, the run ends on
// its file error screen before it opens that file, and writes nothing.
TEST_F(RunDriverTrustTest, ARootRunEndsAtTheFirstFileThatAnotherUserMayChange) {
  const TrustCase cases[] = {
      {"the configuration file", {"KORVEL.1"}, "KORVEL.1", false, 0646, "writable by others"},
      {"the directory of the configuration file",
       {"KORVEL.1"},
       "",
       false,
       0775,
       "writable by group"},
      {"the door data file", {"KORVEL.1"}, "KORVEL.DAT", false, 0664, "writable by group"},
      {"the node record's directory", {"KORVEL.1"}, "BBS/NODE1", true, 0, "owned by user"},
      {"the display directory", {"KORVEL.1"}, "BBS/DISPLAY", false, 0757, "writable by others"},
      {"the display directory, bulletins only",
       {"--bulletins", "KORVEL.1"},
       "BBS/DISPLAY",
       true,
       0,
       "owned by user"},
  };
  for (const TrustCase& c : cases) {
    SCOPED_TRACE(c.What);
    test::ScratchDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    test::WriteFile(dir.At("KORVEL.1"), kGoodConfig);
    test::WriteFile(dir.At("BBS/SYSDAT1.DAT"), "x");
    test::WriteFile(dir.At("BBS/NODE1/SYSDAT2.DAT"), "x");
    test::WriteFile(dir.At("BBS/NODE1/NODE.DAT"), std::string(256, '\0'));
    test::WriteFile(dir.At("BBS/MWORK/CALLERS.LOG"),
                    "****************************************\r\nCaller logged on\r\n");
    test::MakeDirs(dir.At("BBS/DISPLAY"));
    test::WriteFile(dir.At("KORVEL.DAT"), "");
    const std::string entry = std::string(c.Entry).empty() ? dir.Path() : dir.At(c.Entry);
    if (c.GiveAway)
      ASSERT_EQ(chown(entry.c_str(), 65534, static_cast<gid_t>(-1)), 0);
    else
      ASSERT_EQ(chmod(entry.c_str(), c.Mode), 0);
    platform::ConsoleResetForTest();

    EXPECT_EQ(RunWith(c.Args), 1);
    EXPECT_EQ(RowText(7), "   The following file error was reported:");
    EXPECT_EQ(RowText(9), run::kBoardTrustMessage);
    const std::string line = run::FailureLine(run::kBoardTrustMessage);
    std::string command = "korvel";
    for (const std::string& arg : c.Args) command += " " + arg;
    EXPECT_NE(line.find(": " + entry + ": " + c.Reason), std::string::npos) << line;
    EXPECT_NE(line.find("run it as the board's user: runuser -u "), std::string::npos) << line;
    EXPECT_NE(line.find(" -- " + command), std::string::npos) << line;
    EXPECT_FALSE(std::filesystem::exists(dir.At("BBS/DISPLAY/DOORBUL.BBS")));
    EXPECT_FALSE(std::filesystem::exists(dir.At("BBS/DISPLAY/DOORBUL.ANS")));
    EXPECT_EQ(std::filesystem::file_size(dir.At("KORVEL.DAT")), 0u);
  }
}

}  // namespace
}  // namespace korvel::app
