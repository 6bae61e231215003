// Building blocks for the bulletin lines the tests expect, written out independently of the
// program's own constants.
#pragma once
#include <string>
#include <string_view>

namespace korvel::bulletin::expect {

// The count must not be negative: the cast would turn -1 into the largest size_t, and the string
// constructor would throw.
inline std::string Sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
inline std::string Rep(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

inline const std::string kBar = "\xB3";
inline const std::string kDash = "\xC4";
inline std::string Dashes(int n) { return Rep(n, '\xC4'); }

inline const std::string kEscFrame = "\x1b[0;34m";
inline const std::string kEscTitle = "\x1b[1;37;44m";
// Sets bold and the text colour only, so the background in force stays: after kEscTitle this gives
// yellow on blue.
inline const std::string kEscYellow = "\x1b[1;33m";
inline const std::string kEscWhite = "\x1b[0;37m";
inline const std::string kEscGreenOnBlack = "\x1b[32;40m";
inline const std::string kEscCyan = "\x1b[0;36m";
inline const std::string kEscMagentaOnBlack = "\x1b[35;40m";
inline const std::string kEscBright = "\x1b[0;1m";
inline const std::string kEscBrightGreen = "\x1b[1;32m";
inline const std::string kEscBrightCyan = "\x1b[1;36m";
inline const std::string kEscBrightMagenta = "\x1b[1;35;40m";
inline const std::string kEscBack255 = "\x1b[255D";

// 77 dashes and two corners make 79 columns, the width of the column header too.
inline std::string TopFrame() { return "\xDA" + Dashes(77) + "\xBF"; }
inline std::string BottomFrame() { return "\xC0" + Dashes(77) + "\xD9"; }

// The title row ends "Page<pageFields>" and the frame, e.g. pageFields "  1 of  3 ".
inline std::string AsciiTitle(std::string_view pageFields) {
  // The row is 79 columns wide only when pageFields has 10 characters, as in the example above: 1
  // + 30 + 18 + 15 + 4 + 10 + 1.
  return kBar + Sp(30) + "Door Usage Report:" + Sp(15) + "Page" + std::string(pageFields) + kBar;
}

inline std::string AsciiColumnHeader() {
  return "\xC3" + Dashes(1) + "Door:" + Dashes(35) + "Date:" + Dashes(6) + "Time:" + Dashes(3) +
         "Uses:" + Dashes(2) + "Avg Time:" + Dashes(1) + "\xB4";
}

inline std::string AnsiColumnHeader() {
  // The corner and the first dash have no sequence before them, so they take the colour already in
  // force. Without its sequences the row equals AsciiColumnHeader().
  return "\xC3\xC4" + kEscWhite + "Door:" + kEscFrame + Dashes(35) + kEscGreenOnBlack +
         "Date:" + kEscFrame + Dashes(6) + kEscCyan + "Time:" + kEscFrame + Dashes(3) +
         kEscMagentaOnBlack + "Uses:" + kEscFrame + Dashes(2) + kEscCyan + "Avg Time:" + kEscFrame +
         "\xC4\xB4";
}

// Drops the colour and cursor sequences the ANSI bulletin uses, leaving what shows on screen.
inline std::string StripAnsi(std::string text) {
  // Sequences match whole and literally, so one that is not in this list stays in the text.
  for (const std::string& seq :
       {kEscFrame, kEscTitle, kEscYellow, kEscWhite, kEscGreenOnBlack, kEscCyan, kEscMagentaOnBlack,
        kEscBright, kEscBrightGreen, kEscBrightCyan, kEscBrightMagenta}) {
    // Erasing pulls the rest of the text down to `at`, so searching again from there also finds a
    // sequence that followed directly.
    for (std::size_t at = text.find(seq); at != std::string::npos; at = text.find(seq, at))
      text.erase(at, seq.size());
  }
  return text;
}

}  // namespace korvel::bulletin::expect
