/*
 * Replays console writes and checks which transcript lines come out, in what order and when.
 * Window passes each move to the model alone and each text to the transcript together with that
 * model, then collects the finished lines in Out. A test reads Out midway to see what has been
 * released so far, or calls Finish to get the open line and the end notes as well.
 */
#include "platform/console_transcript.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korvel::platform {
namespace {

using Lines = std::vector<std::string>;

// A window of 80 x 25 and its transcript, driven as the console drives them.
struct Window {
  ConsoleModel Model;
  ConsoleTranscript Transcript;
  Lines Out;

  Window() { ModelReset(Model, 80, 25); }
  // Called after each transcript call in this struct, so Out shows when a line was released and
  // not just that it was.
  void Take() {
    for (std::string& line : TakeTranscriptLines(Transcript)) Out.push_back(std::move(line));
  }
  // Nothing is taken here: a move alone tells the transcript nothing, and the next write finds the
  // new position in the model.
  Window& At(int column, int row) {
    ModelGotoXY(Model, column, row);
    return *this;
  }
  Window& Write(std::string_view text) {
    TranscriptWrite(Transcript, Model, text);
    Take();
    return *this;
  }
  Window& NewLine(int count = 1) {
    for (int i = 0; i < count; ++i) TranscriptNewLine(Transcript, Model);
    Take();
    return *this;
  }
  Window& Hold() {
    TranscriptHold(Transcript);
    Take();
    return *this;
  }
  Lines Finish() {
    TranscriptFinish(Transcript);
    Take();
    return Out;
  }
};

// A run's console as the program writes it: the banner, a scan of four log lines that finds
// two doors, the closing line, a file error screen over the progress rows, its countdown.
void BannerScanAndFileError(Window& w) {
  w.At(19, 1).Write("Zelkor Door Usage Bulletin Generator v. 3.0");
  w.At(20, 2).Write("Door usage bulletins for multi-node boards").NewLine();
  w.At(10, 5).Write("Checking log...");
  // Starts at column 10 like the status before it, which is therefore dropped; the door name then
  // joins this text.
  w.At(10, 5).Write("Found door use...").Write("Daily News").NewLine();
  w.At(10, 6).Write("Checking log...");
  w.At(10, 6).Write("Checking log...");
  w.At(10, 6).Write("Found door use...").Write("TRADE WARS 2002").NewLine();
  w.At(10, 7).Write("Checking log...");
  // Blanks wipe the status from its first column, so neither it nor the blanks leave a line.
  w.At(10, 7).Write(std::string(32, ' '));
  w.At(10, 8).Write("Log Processing Complete...Updating Bulletins...").NewLine();
  // The found door on row 5 is kept because of its line end. Two line ends lead to row 7 for the
  // next text.
  w.At(1, 5).Write("Please check your configuration").NewLine(2);
  w.Write("   The following file error was reported:").NewLine(2);
  w.Write("ERROR: Unable to create ASCII Bulletin!").NewLine();
  w.At(1, 15).Write("<Press any key to continue, or wait ").NewLine();
  // The prompt's 36 characters from column 1 end just before column 37, so the count continues its
  // line.
  w.At(37, 15).Write("60").Write(" seconds> ");
  w.Hold();
  for (const char* count : {"59", "58", " 0"}) w.At(37, 15).Write(count).Write(" seconds>");
}

TEST(ConsoleTranscript, ARunsTextsComeOutOnceEachInTheOrderWritten) {
  Window w;
  BannerScanAndFileError(w);
  EXPECT_EQ(w.Finish(), (Lines{
                            "Zelkor Door Usage Bulletin Generator v. 3.0",
                            "Door usage bulletins for multi-node boards",
                            "Found door use...Daily News",
                            "Found door use...TRADE WARS 2002",
                            "Log Processing Complete...Updating Bulletins...",
                            "Please check your configuration",
                            "   The following file error was reported:",
                            "ERROR: Unable to create ASCII Bulletin!",
                            "<Press any key to continue, or wait 60 seconds>",
                        }));
  // The window itself shows the screen as drawn: the error rows over the progress rows.
  std::string row5;
  // The 31 characters of the error text cover columns 1 to 31, and " News" in 32 to 36 is left
  // from "Daily News", which began at column 27.
  for (int column = 1; column <= 36; ++column)
    row5 += static_cast<char>(ModelCellAt(w.Model, column, 5).Char);
  EXPECT_EQ(row5, "Please check your configuration News");
  EXPECT_EQ(ModelCellAt(w.Model, 38, 15).Char, '0') << "the ticks still reach the window";
}

TEST(ConsoleTranscript, ALineIsFinishedAsSoonAsTheNextTextGoesElsewhere) {
  Window w;
  w.At(1, 1).Write("first").NewLine();
  EXPECT_TRUE(w.Out.empty()) << "a text may still continue it";
  w.At(1, 3).Write("second");
  EXPECT_EQ(w.Out, (Lines{"first"}));
  w.Hold();
  EXPECT_EQ(w.Out, (Lines{"first", "second"})) << "the wait gives out the last line";
}

TEST(ConsoleTranscript, WhichTextsMakeOneLine) {
  struct Case {
    const char* What;
    std::function<void(Window&)> Scene;
    Lines Expected;
  };
  // Positions decide the joins: "wait " fills columns 1 to 5, so a write at 6 continues it, while
  // "one" ends at 3 and a write at 10 does not. When the window scrolls, "bottom" moves from row
  // 25 to 24, so column 7 of row 24 continues it.
  const Case cases[] = {
      {"texts one after another on a row make one line",
       [](Window& w) { w.At(1, 7).Write("   USAGE: ").Write("KORVEL <ConfigFile>").NewLine(2); },
       {"   USAGE: KORVEL <ConfigFile>"}},
      {"a move back to where the line's text ended continues it, after a line end too",
       [](Window& w) { w.At(1, 15).Write("wait ").NewLine().At(6, 15).Write("60 s"); },
       {"wait 60 s"}},
      {"a line end and text on the next row: two lines",
       [](Window& w) { w.At(1, 3).Write("one").NewLine().Write("two"); },
       {"one", "two"}},
      {"a move on the same row to another column starts a line",
       [](Window& w) { w.At(1, 3).Write("one").At(10, 3).Write("two"); },
       {"one", "two"}},
      {"a text beyond the right edge stays one line",
       [](Window& w) { w.At(70, 9).Write(std::string(15, 'm')).Write("!").NewLine(); },
       {std::string(15, 'm') + "!"}},
      {"a line that the next text writes over from its first column is a passing status",
       [](Window& w) { w.At(10, 5).Write("Checking log...").At(10, 5).Write("Found"); },
       {"Found"}},
      {"... or from further left",
       [](Window& w) { w.At(10, 5).Write("Checking log...").At(1, 5).Write("Please"); },
       {"Please"}},
      {"a status left for another row stays",
       [](Window& w) { w.At(10, 6).Write("Checking log...").At(1, 5).Write("Please"); },
       {"Checking log...", "Please"}},
      {"a line with its line end is kept when written over",
       [](Window& w) { w.At(10, 5).Write("Complete").NewLine().At(1, 5).Write("Please"); },
       {"Complete", "Please"}},
      {"a line written over further right is kept",
       [](Window& w) { w.At(10, 5).Write("Checking log...").At(12, 5).Write("x"); },
       {"Checking log...", "x"}},
      {"blank texts make no line; trailing blanks and NULs are cut",
       [](Window& w) {
         // The length 7 carries the NUL and the blank after it into the string, which a plain
         // literal would end at the NUL; the cut then leaves four characters.
         w.At(1, 2).Write("   ").At(1, 3).Write(std::string("kept \0 ", 7)).At(1, 4).Write("");
         w.At(1, 5).Write(std::string(32, ' ')).NewLine();
       },
       {std::string("kept", 4)}},
      {"a write after the window scrolled continues where the line ended",
       [](Window& w) { w.At(1, 25).Write("bottom").NewLine().At(7, 24).Write(" row"); },
       {"bottom row"}},
      {"a note comes after a line that a line end closed",
       [](Window& w) {
         w.At(10, 5).Write("Found door use...").Write("CHESS").NewLine();
         // The line end has closed the door line, so it goes out before the note; the same text on
         // the next row still makes its own line.
         TranscriptNote(w.Transcript, "waited");
         w.At(10, 6).Write("Found door use...").Write("CHESS").NewLine();
       },
       {"Found door use...CHESS", "waited", "Found door use...CHESS"}},
      {"a note before a passing status, which is still dropped",
       [](Window& w) {
         w.At(10, 5).Write("Checking log...");
         // Without a line end the status may still be dropped, so the note passes it and the next
         // write removes it.
         TranscriptNote(w.Transcript, "waited");
         w.At(10, 5).Write("Found");
       },
       {"waited", "Found"}},
      {"end notes come after the last line, the open one included",
       [](Window& w) {
         w.At(1, 1).Write("first").NewLine();
         // Given before the last text, yet held until Finish; the two keep the order of their
         // calls.
         TranscriptEndNote(w.Transcript, "end one");
         TranscriptEndNote(w.Transcript, "end two");
         w.At(1, 3).Write("last");
       },
       {"first", "last", "end one", "end two"}},
      {"CP437 bytes stay as they are",
       [](Window& w) { w.At(1, 1).Write("\xC4\x1B\xFE"); },
       {"\xC4\x1B\xFE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Window w;
    c.Scene(w);
    EXPECT_EQ(w.Finish(), c.Expected);
  }
}

TEST(ConsoleTranscript, AfterTheHoldNothingIsWrittenUntilTheWindowIsCleared) {
  Window w;
  w.At(1, 15).Write("<wait ").NewLine().At(7, 15).Write("60").Write(" s> ").Hold();
  // Overwriting the count, ending the line and writing on another row all add nothing during the
  // hold.
  w.At(7, 15).Write(" 9").Write(" s>").NewLine();
  w.At(1, 20).Write("below");
  EXPECT_EQ(w.Out, (Lines{"<wait 60 s>"}));
  // Lifts the hold; what was written during it stays out of the transcript for good.
  TranscriptClear(w.Transcript);
  w.At(1, 1).Write("after clear");
  EXPECT_EQ(w.Finish(), (Lines{"<wait 60 s>", "after clear"}));
}

}  // namespace
}  // namespace korvel::platform
