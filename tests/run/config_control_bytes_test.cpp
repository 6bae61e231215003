/*
 * Pins which bytes a configuration line may not hold, how the first offender is located among the
 * lines, and how it is reported. The search yields a line and a column, both counted from 1, or
 * nothing when the lines may be used; message and detail then turn those numbers into words.
 */
#include "run/config_control_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::run {
namespace {

// Bytes from 0x80 up are negative where char is signed, so a plain "less than space" comparison
// would wrongly refuse CP437 letters and frames.
TEST(ConfigControlBytes, AreTheC0BytesButTabAndDelete) {
  struct Case {
    char Byte;
    bool Control;
  } cases[] = {{'\0', true},    {'\x01', true},  {'\x1B', true},  {'\x1F', true},
               {'\x7F', true},  {'\t', false},   {' ', false},    {'~', false},
               {'\x80', false}, {'\x9B', false}, {'\xB3', false}, {'\xFF', false}};
  for (const Case& c : cases)
    EXPECT_EQ(IsConfigControlByte(c.Byte), c.Control)
        << "byte " << static_cast<int>(static_cast<unsigned char>(c.Byte));
}

std::vector<std::string> Lines() {
  return {"The Board", "Node 1", "C:\\BBS", "C:\\BBS\\NODE1", "DOORS", "50", "7", "15", ""};
}

// The first line, in the order of the file, whose control byte a run refuses, and where.
TEST(ConfigControlBytes, TheFirstRefusedLineIsNamed) {
  // Column is the byte's index plus one: in DOORS, NUL, XYZ the NUL has index 5, hence column 6.
  // That text is built with an explicit length, since a literal alone would stop at the NUL.
  struct Case {
    const char* What;
    int Line;  // 0: none changed
    std::string Text;
    int Refused;  // 0: the lines go through
    std::size_t Column;
  } cases[] = {
      {"none", 0, "", 0, 0},
      {"a board name in CP437 frame characters and a tab", 1, "\xB3 The\tBoard \xDB", 0, 0},
      {"a NUL after the bulletin name", 5, std::string("DOORS\0XYZ", 9), 5, 6},
      {"an escape in the board name", 1, "\x1B[1mBoard", 1, 1},
      {"DEL in the main path", 3, "C:\\BBS\x7F", 3, 7},
      {"a form feed in the node path", 4, "C:\\BBS\\\x0CNODE1", 4, 8},
      {"a control byte in the security level", 6, "50\x01", 6, 3},
      {"... in OldDays", 7, "\x02", 7, 1},
      {"... in PurgeDays", 8,
       "1\x1F"
       "5",
       8, 2},
      {"... in the web page's path", 9, "/var/www/\x01.html", 9, 10},
      {"line 2 is never read", 2, std::string("\0\x1B", 2), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<std::string> lines = Lines();
    if (c.Line != 0) lines[static_cast<std::size_t>(c.Line - 1)] = c.Text;
    const std::optional<ControlByteAt> at = FirstConfigControlByte(lines);
    if (c.Refused == 0) {
      EXPECT_FALSE(at.has_value());
      continue;
    }
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->Line, c.Refused);
    EXPECT_EQ(at->Column, c.Column);
  }

  std::vector<std::string> two = Lines();
  two[7] = "\x01";
  two[3] = "\x02";
  EXPECT_EQ(FirstConfigControlByte(two)->Line, 4) << "the earlier of two";
}

TEST(ConfigControlBytes, TheMessageAndTheDetail) {
  EXPECT_EQ(ControlByteMessage(5), "Configuration line 5 holds a control character");
  // The braces hold line, column and byte; the detail leaves out the line, which the message
  // already gives.
  EXPECT_EQ(ControlByteDetail({5, 6, 0x00}), "byte 0x00 at column 6");
  EXPECT_EQ(ControlByteDetail({1, 12, 0x7F}), "byte 0x7F at column 12");
}

}  // namespace
}  // namespace korvel::run
