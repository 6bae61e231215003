// The two bulletins' file names, and whether they are two files. The pass makes them from the
// bulletin base (the display directory and configuration line 5) with ".BBS" and ".ANS" after
// it; a text file keeps the first 79 characters of its name, and DOS takes a name up to its
// first zero byte. A base that leaves no room for the extension within 79 characters, or
// that holds a zero byte, gives names that lose their extensions: cut mid-way they are names
// the board never shows, and cut before they are one name, which the run would create, lock,
// and then wait for a minute to claim a second time.
//
// Names that keep their extensions differ in their last four characters (ignoring case too),
// so they name two entries of one directory: only a link between them makes them one file,
// which the host is asked about.
#pragma once
#include <string>
#include <string_view>

#include "bulletin/bulletin_messages.h"

namespace korvel::bulletin {

struct BulletinNames {
  std::string Ascii;  // as the run opens it
  std::string Ansi;
  bool Meet = false;     // either name lost (some of) its extension
  bool OneFile = false;  // both keep them, and are one file of the host (a link between them)
};

// The names alone (OneFile stays false), and the names with the host asked whether they are one
// file.
BulletinNames BulletinNamesFor(std::string_view bulletinBase);
BulletinNames JudgedBulletinNames(std::string_view bulletinBase);

// The screen's message for names that meet, the ASCII bulletin's create failure, and why,
// naming both; `quote` puts a name in quotes (the standard error line's and the check's own).
inline constexpr const char* kAsciiCreateFailed = kAsciiMessages.CreateFailed;
using QuoteName = std::string (*)(std::string_view name);
std::string NamesMeetReason(std::string_view bulletinBase, QuoteName quote);

// Ends the run at once on the ASCII bulletin's file error screen when the names meet or are
// one file; nothing has been written for the bulletins then.
void RefuseMeetingNames(std::string_view bulletinBase);

}  // namespace korvel::bulletin
