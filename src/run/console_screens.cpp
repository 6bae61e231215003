#include "run/console_screens.h"

#include <string>

#include "platform/console.h"
#include "platform/system_services.h"
#include "run/failure_line.h"
#include "share/pstring.h"

namespace korvel::run {
namespace {

constexpr int kPromptRow = 15;
constexpr int kCountColumn = 37;
constexpr int kCountdownTicks = 60;
// The pause between two polls of the clock and the keyboard: short enough that a key ends the
// countdown at once to the person who pressed it and a tick is drawn within a hundredth of
// its second, long enough that a minute of waiting costs next to no processor time (many
// nodes may share one machine).
constexpr uint32_t kPollPauseMs = 10;

void WriteCentred(uint8_t row, std::string_view text, int extraColumn) {
  std::string shown = Truncated(text);
  int left = platform::ConsoleWindowLeft();
  int right = platform::ConsoleWindowRight();
  int length = static_cast<int>(shown.size());
  int column = (right - left) / 2 + extraColumn - length / 2;
  platform::ConsoleGotoXY(column, row);
  platform::ConsoleWrite(shown);
}

// The seconds left, right-aligned in two columns.
void WriteSecondsLeft(int ticks) {
  std::string count = std::to_string(kCountdownTicks - ticks);
  if (count.size() < 2) count.insert(0, 2 - count.size(), ' ');
  platform::ConsoleGotoXY(kCountColumn, kPromptRow);
  platform::ConsoleSetColor(platform::kCyan);
  platform::ConsoleWrite(count);
  platform::ConsoleSetColor(platform::kLightGrey);
}

void WriteLine(uint8_t color, std::string_view text, int lineEnds) {
  platform::ConsoleSetColor(color);
  platform::ConsoleWrite(text);
  for (int i = 0; i < lineEnds; ++i) platform::ConsoleNewLine();
}

[[noreturn]] void ShowErrorScreen(std::string_view heading, std::string_view message) {
  ReportFailure(Truncated(message));
  platform::ConsoleGotoXY(1, 5);
  WriteLine(platform::kYellow, "Please check your configuration", 2);
  WriteLine(platform::kWhite, heading, 2);
  WriteLine(platform::kLightMagenta, Truncated(message), 1);
  WaitForKeyOrTimeout();
  platform::Exit(1);
}

}  // namespace

void CenterWrite(uint8_t row, std::string_view text) { WriteCentred(row, text, 1); }

void CenterWriteLn(uint8_t row, std::string_view text) {
  WriteCentred(row, text, 2);
  platform::ConsoleNewLine();
}

void Beep() {
  platform::Sound(440);
  platform::Delay(100);
  platform::NoSound();
}

void WaitForKeyOrTimeout() {
  uint8_t lastSecond = platform::GetTime().Second;
  platform::ConsoleGotoXY(1, kPromptRow);
  platform::ConsoleSetColor(platform::kLightGrey);
  platform::ConsoleWrite("<Press any key to continue, or wait ");
  platform::ConsoleNewLine();
  int ticks = 0;
  WriteSecondsLeft(ticks);
  platform::ConsoleWrite(" seconds> ");
  // Without a terminal nobody sees the screen until the program ends, so show it now.
  platform::ConsoleWritePlainText();
  for (;;) {
    // The minute is for a person at the screen. With standard input at its end (a run that a
    // scheduler started, with nobody there) no key can ever come, so the wait ends at once,
    // before another tick or beep.
    if (platform::KeyInputEnded()) break;
    uint8_t second = platform::GetTime().Second;
    bool countedOut = ticks >= kCountdownTicks;
    // Once 0 is shown the count stops, so a new second seen in the last poll neither
    // shows a negative count nor beeps a 61st time.
    if (!countedOut && second != lastSecond) {
      ++ticks;
      WriteSecondsLeft(ticks);
      platform::ConsoleWrite(" seconds>");
      Beep();
      lastSecond = second;
    }
    if (countedOut || platform::KeyPressed()) break;
    platform::Delay(kPollPauseMs);
  }
  platform::ConsoleSetColor(platform::kLightGrey);
}

void ShowUsage() {
  ReportFailure(
      "usage: korvel <ConfigFile>, run in the directory that holds the node's "
      "configuration file (the usage screen)");
  platform::ConsoleGotoXY(1, 5);
  WriteLine(platform::kYellow, "Please check your command line....Program Usage is as follows:", 2);
  WriteLine(platform::kWhite, "         USAGE: ", 0);
  WriteLine(platform::kLightMagenta, "KORVEL <ConfigFile>", 2);
  WriteLine(platform::kWhite, "   where: <ConfigFile> is the name of the configuration file.", 2);
  WriteLine(platform::kYellow, "       Example: ", 0);
  WriteLine(platform::kWhite, "KORVEL KORVEL.1", 1);
  WaitForKeyOrTimeout();
  platform::Exit(1);
}

void ShowConfigError(std::string_view message) {
  ShowErrorScreen("   The following error was reported:", message);
}

void ShowFileError(std::string_view message) {
  ShowErrorScreen("   The following file error was reported:", message);
}

}  // namespace korvel::run
