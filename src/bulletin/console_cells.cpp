#include "bulletin/console_cells.h"

#include <algorithm>

namespace korvel::bulletin {
namespace {

constexpr char kEscape = '\x1b';

// A control sequence's parts: its parameters (numbers between semicolons, an empty one 0) and
// its final byte; `length` is the bytes from the ESC through the final one.
struct ControlSequence {
  std::vector<uint32_t> Parameters;
  char Final = 0;
  std::size_t Length = 0;
};

// The control sequence that starts at `at`, or one of length 0 where none does: ESC [, then
// parameter bytes (30h to 3Fh), intermediate bytes (20h to 2Fh), and a final byte (40h to 7Eh).
ControlSequence SequenceAt(std::string_view line, std::size_t at) {
  ControlSequence sequence;
  if (at + 1 >= line.size() || line[at] != kEscape || line[at + 1] != '[') return sequence;
  std::size_t i = at + 2;
  uint32_t value = 0;
  bool anyParameter = false;
  for (; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte >= '0' && byte <= '9') {
      value = value >= 100000 ? value : value * 10 + (byte - '0');
      anyParameter = true;
    } else if (byte == ';') {
      sequence.Parameters.push_back(value);
      value = 0;
      anyParameter = true;
    } else if (byte < 0x30 || byte > 0x3F) {
      break;
    }
  }
  if (anyParameter) sequence.Parameters.push_back(value);
  while (i < line.size() && static_cast<unsigned char>(line[i]) >= 0x20 &&
         static_cast<unsigned char>(line[i]) <= 0x2F)
    ++i;
  if (i >= line.size() || static_cast<unsigned char>(line[i]) < 0x40 ||
      static_cast<unsigned char>(line[i]) > 0x7E)
    return {};
  sequence.Final = line[i];
  sequence.Length = i + 1 - at;
  return sequence;
}

void SetRendition(const std::vector<uint32_t>& parameters, Rendition& rendition) {
  if (parameters.empty()) {
    rendition = Rendition{};
    return;
  }
  for (uint32_t p : parameters) {
    if (p == 0) {
      rendition = Rendition{};
    } else if (p == 1) {
      rendition.Bright = true;
    } else if (p == 22) {
      rendition.Bright = false;
    } else if (p >= 30 && p <= 37) {
      rendition.Foreground = static_cast<uint8_t>(p - 30);
    } else if (p == 39) {
      rendition.Foreground = Rendition{}.Foreground;
    } else if (p >= 40 && p <= 47) {
      rendition.Background = static_cast<uint8_t>(p - 40);
    } else if (p == 49) {
      rendition.Background = Rendition{}.Background;
    }
  }
}

// The count a cursor movement takes: 1 when it is left out or 0.
std::size_t MoveCount(const std::vector<uint32_t>& parameters) {
  return parameters.empty() || parameters[0] == 0 ? 1 : parameters[0];
}

}  // namespace

std::vector<ConsoleCell> ConsoleRow(std::string_view line, Rendition& rendition) {
  std::vector<ConsoleCell> row;
  std::size_t cursor = 0;
  for (std::size_t at = 0; at < line.size();) {
    const ControlSequence sequence = SequenceAt(line, at);
    if (sequence.Length > 0) {
      if (sequence.Final == 'm') {
        SetRendition(sequence.Parameters, rendition);
      } else if (sequence.Final == 'C') {
        cursor = std::min(kConsoleRowLimit, cursor + MoveCount(sequence.Parameters));
      } else if (sequence.Final == 'D') {
        const std::size_t count = MoveCount(sequence.Parameters);
        cursor = count >= cursor ? 0 : cursor - count;
      }
      at += sequence.Length;
      continue;
    }
    if (cursor < kConsoleRowLimit) {
      if (row.size() <= cursor) row.resize(cursor + 1);
      row[cursor] = ConsoleCell{
          line[at], static_cast<uint8_t>(rendition.Foreground + (rendition.Bright ? 8 : 0)),
          rendition.Background};
      ++cursor;
    }
    ++at;
  }
  return row;
}

}  // namespace korvel::bulletin
