// The web page of the bulletins' pass: drawn from the lines the ANSI bulletin got and the
// doors it lists, written only after both bulletins are whole, and its own screen when it
// cannot be written, the bulletins written all the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bulletin/bulletin_fixture.h"
#include "bulletin/bulletin_messages.h"
#include "bulletin/html_page.h"
#include "platform/file_failure.h"

namespace korvel::bulletin {
namespace {

using namespace expect;
using BulletinPageTest = BulletinPassTest;

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

TEST_F(BulletinPageTest, ThePageIsDrawnFromTheAnsiLinesAndTheDoorsListed) {
  // Old doors are listed; a door purged by this pass and a slot deleted before are not.
  WriteData({RecordBytes("Fresh", 2, kToday, 10), RecordBytes("Busy & <Loud>", 700, kToday, 9500),
             AgedRecord("Old", 8), AgedRecord("Gone", 20), Purged(AgedRecord("Slot", 1))});
  test::MakeDirs(dir_.At("www"));
  WritePageLine(dir_.At("www/doors.html"));
  ASSERT_EQ(Run(), std::nullopt);
  HtmlReport report{kBoardName,
                    Lines(AnsiBulletin()),
                    {{"Fresh", 2, 10}, {"Busy & <Loud>", 700, 9500}, {"Old", 2, 10}}};
  EXPECT_EQ(test::ReadFile(dir_.At("www/doors.html")), HtmlPage(report));
  EXPECT_EQ(Names(dir_.At("www")), std::set<std::string>{"doors.html"});
}

TEST_F(BulletinPageTest, WithoutLineNineNoFileIsWrittenButTheBulletins) {
  WriteData({AgedRecord("Door", 0)});
  WriteConfig("7", "15");
  test::WriteFile(dir_.At("KORVEL.CFG"), test::ReadFile(dir_.At("KORVEL.CFG")) + "\r\n");
  ASSERT_EQ(Run(), std::nullopt);
  EXPECT_EQ(Names(dir_.Path()), (std::set<std::string>{"DISPLAY", "KORVEL.CFG", "KORVEL.DAT"}));
  EXPECT_EQ(Names(dir_.At("DISPLAY")), (std::set<std::string>{"DOORS.ANS", "DOORS.BBS"}));
}

TEST_F(BulletinPageTest, APageThatCannotBeWrittenEndsOnItsScreenWithTheBulletinsWritten) {
  WriteData({AgedRecord("Door", 0), AgedRecord("Other", 3)});
  ASSERT_EQ(Run(), std::nullopt);
  const std::string ascii = AsciiBulletin();
  const std::string ansi = AnsiBulletin();
  test::WriteFile(dir_.At("DISPLAY/DOORS.BBS"), "old");
  test::WriteFile(dir_.At("DISPLAY/DOORS.ANS"), "old");
  WritePageLine(dir_.At("nodir/doors.html"));
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(ScreenShows(kHtmlPageWriteFailed));
  EXPECT_NE(platform::LastFileFailure().HostPath.find("nodir"), std::string::npos);
  EXPECT_EQ(AsciiBulletin(), ascii);
  EXPECT_EQ(AnsiBulletin(), ansi);
  EXPECT_FALSE(std::filesystem::exists(dir_.At("nodir")));
}

// A bulletin that fails shows its own screen, and the page of the run before stays: a page
// drawn from a bulletin cut short would show callers less than there is.
TEST_F(BulletinPageTest, ABulletinThatFailsLeavesTheOldPage) {
  WriteData({AgedRecord("Door", 0)});
  test::WriteFile(dir_.At("www/doors.html"), "the old page");
  WritePageLine(dir_.At("www/doors.html"));
  test::MakeDirs(dir_.At("DISPLAY/DOORS.ANS"));
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(ScreenShows(kAnsiMessages.CreateFailed));
  EXPECT_FALSE(ScreenShows(kHtmlPageWriteFailed));
  EXPECT_EQ(test::ReadFile(dir_.At("www/doors.html")), "the old page");
  EXPECT_EQ(Names(dir_.At("www")), std::set<std::string>{"doors.html"});
}

}  // namespace
}  // namespace korvel::bulletin
