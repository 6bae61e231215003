/*
 * Checks the names that the two bulletins get from one base, and the message for a base whose
 * names go wrong. BulletinNamesFor adds .BBS and .ANS and applies the limits of a DOS name; Meet
 * tells that the extensions were lost, in whole or in part. NamesMeetReason words this for the
 * same kinds of base and leaves the quoting of names to a function the caller passes.
 */
#include "bulletin/bulletin_names.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::bulletin {
namespace {

std::string Plain(std::string_view name) { return "\"" + std::string(name) + "\""; }

// A text file's name keeps 79 characters; DOS ends a name at a zero byte.
TEST(BulletinNames, MeetWhenTheyLoseTheirExtensions) {
  const std::string dir = "C:\\BBS\\DISPLAY\\";  // 15 characters
  struct Case {
    const char* What;
    std::string Base;
    // True as soon as the extensions do not survive whole, even when the cut names still differ:
    // 15 + 61 + 4 = 80 characters lose one and end in .BB and .AN.
    bool Meet;
    std::string Ascii, Ansi;  // as the run opens them
  } cases[] = {
      {"the usual", dir + "DOORS", false, dir + "DOORS.BBS", dir + "DOORS.ANS"},
      {"75 characters: the names are 79", dir + std::string(60, 'D'), false,
       dir + std::string(60, 'D') + ".BBS", dir + std::string(60, 'D') + ".ANS"},
      {"76 characters: cut to .BB and .AN", dir + std::string(61, 'D'), true,
       dir + std::string(61, 'D') + ".BB", dir + std::string(61, 'D') + ".AN"},
      {"79 characters: both cut to the base", dir + std::string(64, 'D'), true,
       dir + std::string(64, 'D'), dir + std::string(64, 'D')},
      {"a zero byte: both end there", dir + std::string("DOORS\0X", 7), true, dir + "DOORS",
       dir + "DOORS"},
      {"a dot in the base keeps both extensions", dir + "DOORS.TXT", false, dir + "DOORS.TXT.BBS",
       dir + "DOORS.TXT.ANS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const BulletinNames names = BulletinNamesFor(c.Base);
    EXPECT_EQ(names.Meet, c.Meet);
    EXPECT_EQ(names.Ascii, c.Ascii);
    EXPECT_EQ(names.Ansi, c.Ansi);
  }
}

TEST(BulletinNames, TheReasonNamesBoth) {
  // 2 + 77 = 79 characters leave no room for any of the extension.
  const std::string base = "D\\" + std::string(77, 'X');
  EXPECT_EQ(NamesMeetReason(base, Plain),
            "the bulletins' names \"" + base + ".BBS\" and \"" + base +
                ".ANS\" are longer than the 79 characters a DOS name may have: both would be the "
                "one file \"" +
                base + "\"");
  const std::string cut = "D\\" + std::string(74, 'X');
  EXPECT_EQ(NamesMeetReason(cut, Plain),
            "the bulletins' names \"" + cut + ".BBS\" and \"" + cut +
                ".ANS\" are longer than the 79 characters a DOS name may have: they would be \"" +
                cut + ".BB\" and \"" + cut + ".AN\", which the board never shows");
  using namespace std::string_literals;
  // The s suffix keeps the text past its zero byte, which a plain literal turned into a string
  // would lose.
  EXPECT_EQ(NamesMeetReason("D\\A\0B"s, Plain),
            "the bulletins' names \"D\\A\0B.BBS\" and \"D\\A\0B.ANS\" hold a zero byte, where a "
            "DOS name ends: both would be the one file \"D\\A\""s);
}

}  // namespace
}  // namespace korvel::bulletin
