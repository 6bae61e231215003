// What the console shows, as a transcript for a file or a pipe: the texts the program writes,
// in the order it writes them, one line each, with no positions and no colours. A reader of a
// scheduler's log sees every meaningful text once, where a copy of the window's rows would mix
// an error screen's rows with the progress rows they cover and lose the rows written over.
//
// Which texts make one line:
//   - a text continues the open line when it is written where the line's last text left the
//     cursor (a label and a name in another colour; a count drawn after its prompt and a line
//     end, at the column where the prompt ended);
//   - any other text starts a new line, and the open line is finished;
//   - a line that no line end followed and that the next text writes over from its first
//     column (or from further left) on the same row is a passing status ("Checking log...",
//     rewritten for every log line and cleared at the end of the scan): it is dropped;
//   - a finished line is kept with its trailing blanks cut, and dropped when nothing is left
//     (the spaces that clear a status column);
//   - once the window is complete and waits (TranscriptHold), what is written until it is
//     cleared only redraws it in place (the countdown's ticks) and is left out.
// Lines keep their CP437 bytes; the console converts them when it writes them out.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_model.h"

namespace korvel::platform {

struct ConsoleTranscript {
  std::vector<std::string> Finished;  // lines finished and not yet taken, in order
  bool HasOpen = false;
  std::string Open;  // the open line's text
  int OpenRow = 0;   // the row and column of its first text
  int OpenColumn = 0;
  int NextX = 0;  // where its last text left the cursor
  int NextY = 0;
  bool LineEnded = false;  // a line end followed its last text
  bool Held = false;
  std::vector<std::string> EndNotes;  // lines for the end, after the last one
};

// Writes the text into the model at its cursor (as ModelPutChar does) and into the transcript.
void TranscriptWrite(ConsoleTranscript& transcript, ConsoleModel& model, std::string_view text);
// A line end in the model (ModelNewLine); the open line stays open for a text that continues it.
void TranscriptNewLine(ConsoleTranscript& transcript, ConsoleModel& model);
// The window was cleared: the open line is finished and the hold ends.
void TranscriptClear(ConsoleTranscript& transcript);
// The window is complete and waits: the open line is finished, and texts written until the
// next clear are left out.
void TranscriptHold(ConsoleTranscript& transcript);
// A line of the transcript alone, which the window never shows: finished now, after a line
// that a line end closed and before a passing status (which stays open, to be dropped).
void TranscriptNote(ConsoleTranscript& transcript, std::string_view text);
// A line of the transcript alone for its end: after every line the window's texts make.
void TranscriptEndNote(ConsoleTranscript& transcript, std::string_view text);
// Finishes the open line and puts the end notes after it (the end of the program).
void TranscriptFinish(ConsoleTranscript& transcript);
// The finished lines, which the transcript then forgets.
std::vector<std::string> TakeTranscriptLines(ConsoleTranscript& transcript);

}  // namespace korvel::platform
