/*
 * Turns text written at window positions into plain lines. TranscriptWrite extends one open line
 * while writes follow on from each other; a write elsewhere finishes that line or replaces it.
 * Finished lines wait until TakeTranscriptLines empties the list. While Held is set, text still
 * reaches the model but not the transcript.
 */
#include "platform/console_transcript.h"

#include <utility>

namespace korvel::platform {
namespace {

void FinishOpenLine(ConsoleTranscript& transcript) {
  if (!transcript.HasOpen) return;
  transcript.HasOpen = false;
  std::string text = std::exchange(transcript.Open, {});
  // The explicit length 2 makes the NUL part of the set. A line of nothing but spaces and NULs is
  // dropped, so the transcript gets no empty line from it.
  size_t end = text.find_last_not_of(std::string_view(" \0", 2));
  if (end == std::string::npos) return;
  text.resize(end + 1);
  transcript.Finished.push_back(std::move(text));
}

bool ContinuesOpenLine(const ConsoleTranscript& transcript, const ConsoleModel& model) {
  return transcript.HasOpen && model.CursorX == transcript.NextX &&
         model.CursorY == transcript.NextY;
}

// Text opened at row 5, column 10 counts as redrawn when a write starts on row 5 at column 10 or
// left of it with no line end between.
bool WritesOverStatus(const ConsoleTranscript& transcript, const ConsoleModel& model) {
  return transcript.HasOpen && !transcript.LineEnded && model.CursorY == transcript.OpenRow &&
         model.CursorX <= transcript.OpenColumn;
}

}  // namespace

void TranscriptWrite(ConsoleTranscript& transcript, ConsoleModel& model, std::string_view text) {
  const bool kept = !transcript.Held && !text.empty();
  // Must be decided before the loop below moves the cursor.
  if (kept && !ContinuesOpenLine(transcript, model)) {
    if (WritesOverStatus(transcript, model)) transcript.Open.clear();
    FinishOpenLine(transcript);
    transcript.HasOpen = true;
    transcript.OpenRow = model.CursorY;
    transcript.OpenColumn = model.CursorX;
  }
  for (char c : text) ModelPutChar(model, static_cast<uint8_t>(c));
  if (!kept) return;
  transcript.Open += text;
  transcript.NextX = model.CursorX;
  transcript.NextY = model.CursorY;
  transcript.LineEnded = false;
}

void TranscriptNewLine(ConsoleTranscript& transcript, ConsoleModel& model) {
  CursorStep step = ModelNewLine(model);
  if (transcript.Held || !transcript.HasOpen) return;
  // The line stays open, so a write back where its text stopped can still extend it. In an 80 x 25
  // window, 80 characters on row 25 leave NextX 1, NextY 25; the line end scrolls and NextY
  // becomes 24, so text at column 1 of row 25 starts a new line.
  transcript.LineEnded = true;
  // The window scrolled: the row where the line's text ended moved up with it.
  if (step == CursorStep::Scrolled) --transcript.NextY;
}

void TranscriptClear(ConsoleTranscript& transcript) {
  FinishOpenLine(transcript);
  transcript.Held = false;
}

void TranscriptHold(ConsoleTranscript& transcript) {
  FinishOpenLine(transcript);
  transcript.Held = true;
}

void TranscriptNote(ConsoleTranscript& transcript, std::string_view text) {
  // A line without its line end stays open, and the note goes out ahead of it.
  if (transcript.HasOpen && transcript.LineEnded) FinishOpenLine(transcript);
  transcript.Finished.emplace_back(text);
}

void TranscriptEndNote(ConsoleTranscript& transcript, std::string_view text) {
  transcript.EndNotes.emplace_back(text);
}

void TranscriptFinish(ConsoleTranscript& transcript) {
  FinishOpenLine(transcript);
  for (std::string& note : std::exchange(transcript.EndNotes, {}))
    transcript.Finished.push_back(std::move(note));
}

std::vector<std::string> TakeTranscriptLines(ConsoleTranscript& transcript) {
  return std::exchange(transcript.Finished, {});
}

}  // namespace korvel::platform
