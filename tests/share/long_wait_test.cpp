// A wait on what another process holds is said once it has lasted two seconds, with the file
// and the holder, and its end with how long it took; the fake clock runs the seconds.
#include "share/long_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_failure.h"
#include "share/region_lock.h"
#include "share/shared_open.h"
#include "share_fixture.h"
#include "support/host.h"

namespace korvel::share {
namespace {

using test::ChildProcess;
using test::CountedWaits;
using test::Holds;

// Access and sharing bits in one mode byte. A child that holds the file this way keeps out even an
// open that denies nothing to others.
constexpr uint8_t kDenyAll = platform::kAccessReadWrite | platform::kShareDenyReadWrite;

// Splits text at its line feeds. A line feed at the very end adds no empty line, and an empty text
// gives no lines, which is what the silent cases expect.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    // Leaving here matters: npos + 1 wraps to 0, and the loop would start over from the first
    // line.
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return lines;
}

enum class Held { File, Region };

// What the child holds, after how many waits of one second it lets go, and whether the open or
// lock should then succeed.
struct Case {
  const char* What;
  Held Kind;
  int ReleaseAfterWaits;  // 0: never
  bool Taken;
  std::vector<std::string> Expected;  // "{path}" and "{pid}" stand for the file and holder
};

// The noted file failure is program-wide, so it is forgotten on both sides of each test.
class LongWaitTest : public test::ShareTest {
 protected:
  LongWaitTest() {
    platform::ConsoleResetForTest();
    platform::ForgetFileFailure();
  }
  ~LongWaitTest() override { platform::ForgetFileFailure(); }
};

// Puts the path and the process id in place of their marks. The search starts again from the front
// after each replacement, so a value that held its own mark would keep the loop from ending.
std::string Filled(std::string text, const std::string& path, long pid) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"{path}", path},
                            std::pair<std::string, std::string>{"{pid}", std::to_string(pid)}}) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key))
      text.replace(at, key.size(), value);
  }
  return text;
}

TEST_F(LongWaitTest, AWaitOfTwoSecondsIsSaidOnceWithItsHolderAndItsEndWithItsLength) {
  // The holder is named where the host tells it (Linux); the Windows host does not.
  const std::string holder = test::LinuxHost() ? ", by process {pid}" : "";
  const std::string heldFile = "waiting for {path}: held by another process" + holder;
  const std::string heldRegion =
      "waiting for {path}: a region of it is locked by another process" + holder;
  // A wait is said only if an attempt still fails after two seconds. Let go during the second
  // wait, the file is taken by the next attempt and nothing is said; let go during the third, the
  // wait has been said and its end reports 3.0 seconds.
  const Case cases[] = {
      {"an open let go after one second says nothing", Held::File, 1, true, {}},
      {"an open let go after two seconds is taken before the wait is said",
       Held::File,
       2,
       true,
       {}},
      {"an open let go after three seconds",
       Held::File,
       3,
       true,
       {heldFile, "waited 3.0 seconds for {path}"}},
      {"an open refused for the whole minute",
       Held::File,
       0,
       false,
       {heldFile, "gave up waiting for {path} after 60.0 seconds"}},
      {"a lock let go after one second says nothing", Held::Region, 1, true, {}},
      {"a lock let go after five seconds",
       Held::Region,
       5,
       true,
       {heldRegion, "waited 5.0 seconds for {path}"}},
      {"a lock refused for the whole minute",
       Held::Region,
       0,
       false,
       {heldRegion, "gave up waiting for {path} after 60.0 seconds"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    test::WriteFile(At("KORVEL.DAT"), std::string(104, 'r'));
    // Inside the loop this name hides the text called holder above, which is already part of
    // heldFile and heldRegion.
    ChildProcess holder(c.Kind == Held::File ? test::HoldFile("KORVEL.DAT", kDenyAll)
                                             : test::HoldRegion("KORVEL.DAT", 0, 52));
    // The child must have its hold before the clock runs, or the first attempt would succeed and
    // no wait would take place.
    ASSERT_TRUE(Holds(holder));
    bool released = false;
    // Runs from the wait callback and again after the case, so the flag makes the second call do
    // nothing. It waits for the child's answer so that the next attempt does not come before the
    // child has let go.
    auto release = [&] {
      if (released) return;
      released = true;
      holder.Release();
      char tag = 0;
      holder.WaitForSignal(&tag);
    };
    // Each wait moves the clock on by its second.
    CountedWaits waits(false, [&](int wait) {
      Fake().NowMs += 1000;
      // Waits are numbered from 1, so a value of 0 matches none of them and the hold lasts the
      // whole minute.
      if (wait == c.ReleaseAfterWaits) release();
    });
    testing::internal::CaptureStderr();
    RecordFile f{};
    bool taken = false;
    if (c.Kind == Held::File) {
      taken = OpenSharedFile(f, "KORVEL.DAT", 52, kAccessReadWrite, kShareDenyNone);
    } else {
      // The child locks only a region, so this open succeeds at once and all the waiting belongs
      // to the lock.
      ASSERT_TRUE(OpenSharedFile(f, "KORVEL.DAT", 52, kAccessReadWrite, kShareDenyNone));
      taken = LockRegion(FileHandle(f), 0, 52) == 0;
      if (taken) UnlockRegion(FileHandle(f), 0, 52);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    if (f.IsOpen) CloseRecordFile(f);
    // Takes the code that a refused open left, so that it does not reach the next case.
    IoResult();
    // Where the callback never released the child, it has to be let go here before its exit is
    // awaited.
    release();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(taken, c.Taken);

    std::vector<std::string> expected;
    for (const std::string& line : c.Expected)
      expected.push_back("korvel: warning: " +
                         Filled(line, platform::FullPath(At("KORVEL.DAT")), holder.Pid()));
    std::vector<std::string> lines = LinesOf(said);
    // The holder's name follows its process id, as the host tells it.
    if (!lines.empty() && lines[0].size() > expected[0].size() &&
        lines[0].compare(expected[0].size(), 2, " \"") == 0)
      lines[0].resize(expected[0].size());
    // Comparing the whole list also catches a warning said twice.
    EXPECT_EQ(lines, expected);
  }
}

}  // namespace
}  // namespace korvel::share
