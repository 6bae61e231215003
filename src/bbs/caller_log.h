// The caller log: keeps the lines after the last call separator.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "run/run_state.h"
#include "share/text_file.h"

namespace korvel::bbs {

inline constexpr std::string_view CallSeparator = "****************************************";

using LogLineArray = std::array<std::string, run::kMaxLogLines + 1>;

// The caller log of a board: MainBbsPath, "\MWORK\CALLERS.LOG", cut to 255 characters.
std::string CallerLogPath(std::string_view mainBbsPath);

// The reader's own ends of a run, each a plain line: with exit code 0 where the board has no
// caller log yet, 1 where a call is lost (a log that is there but cannot be opened, locked or
// read).
inline constexpr int kNoCallerLogYet = 0;
inline constexpr int kCallerLogCallLost = 1;
std::string CallerLogOpenFailed(std::string_view path);  // "Error opening file: <path>!"
std::string CallerLogReadFailed(std::string_view path);  // "Read error: <path>!"
// The exit code of a run whose open of the log fails: whether a log is there decides.
int CallerLogOpenExitCode(std::string_view path);

// Fills entries 1 to logLineCount with the latest call's lines (80 characters each), and
// `callStart` with the number of the log line (from 1) that holds the call's separator, 0
// when the log has none. Its
// failures write a plain console line and end the program: with exit code 0 when there is no
// log yet, otherwise (a log that cannot be opened or locked, a read that fails) with 1.
void ReadCallerLog(std::string_view path, LogLineArray& logLines, int16_t& logLineCount,
                   uint64_t& callStart);

// What follows the 150 lines of a call that a run keeps, up to the next separator or the end
// of the log, for a reader that asks for it (the board check): a run reads no further.
struct BeyondTheRun {
  uint64_t Lines = 0;      // lines of the call after its 150th
  bool LaterCall = false;  // a separator follows them
  bool Failed = false;     // a read of them failed (its result is left pending)
  // Each of those lines, with its number in the call (151 on), as stored (80 characters).
  std::function<void(uint64_t lineNumber, std::string_view line)> EachLine;
};

// The reading itself, from a log open for reading: fills entries 1 to logLineCount with the
// lines after the last separator, and stops at the end or at the 150th kept line; with
// `beyond`, it then reads on through the rest of that call. `callStart`, when given, is set
// as ReadCallerLog sets it. False when a read failed; its result is left pending.
bool ReadLatestCall(share::TextFile& log, LogLineArray& logLines, int16_t& logLineCount,
                    BeyondTheRun* beyond = nullptr, uint64_t* callStart = nullptr);

// Whether a line (as handed over by the line reader, which lets 128 bytes from its start be
// read) holds the separator within its first 80 characters.
bool IsCallSeparator(std::string_view line);

}  // namespace korvel::bbs
