/*
 * Derives both bulletin names from one base, as the open will see them, and stops the run when
 * they would not be two proper files. The names are compared before and after shortening, and the
 * host is asked about links only when nothing was lost. The pass calls the refusal before it opens
 * anything, then derives the same names again for its own use.
 */
#include "bulletin/bulletin_names.h"

#include "platform/dos_name.h"
#include "platform/file_failure.h"
#include "platform/file_identity.h"
#include "run/console_screens.h"
#include "share/pstring.h"
#include "share/text_file.h"

namespace korvel::bulletin {
namespace {

// The name as a text file's open takes it.
std::string OpenedName(std::string_view name) {
  // The length cut comes first, so a zero byte beyond the capacity plays no part; without a zero
  // byte the second cut keeps everything.
  name = name.substr(0, share::kTextNameCapacity);
  return std::string(name.substr(0, name.find('\0')));
}

// A DOS name in double quotes, for the standard error line: a control byte shows as \xNN.
std::string InQuotes(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (const char c : name) {
    // Unsigned, since a CP437 byte from 0x80 up could otherwise be negative and pass for a control
    // byte.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xF];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace

BulletinNames BulletinNamesFor(std::string_view bulletinBase) {
  const std::string base(bulletinBase);
  const std::string ascii = Truncated(base + ".BBS");
  const std::string ansi = Truncated(base + ".ANS");
  BulletinNames names{OpenedName(ascii), OpenedName(ansi)};
  // Any shortening counts, even if the two names still differ: a base of 75 characters just fits
  // with its extension, one of 76 ends in ".BB" and ".AN".
  names.Meet = names.Ascii != ascii || names.Ansi != ansi;
  return names;
}

BulletinNames JudgedBulletinNames(std::string_view bulletinBase) {
  BulletinNames names = BulletinNamesFor(bulletinBase);
  names.OneFile = !names.Meet && platform::NamesOneFile(names.Ascii, names.Ansi);
  return names;
}

// Meant for names already found to meet or to be one file; for good names the text would still
// claim that they are too long.
std::string NamesMeetReason(std::string_view bulletinBase, QuoteName quote) {
  const std::string base(bulletinBase);
  const BulletinNames names = JudgedBulletinNames(bulletinBase);
  if (names.OneFile)
    return "the bulletins " + quote(names.Ascii) + " and " + quote(names.Ansi) +
           " are one file (a link from one to the other)";
  const std::string made =
      quote(Truncated(base + ".BBS")) + " and " + quote(Truncated(base + ".ANS"));
  const std::string why =
      base.find('\0') != std::string::npos && base.find('\0') < share::kTextNameCapacity
          ? "hold a zero byte, where a DOS name ends"
          : "are longer than the " + std::to_string(share::kTextNameCapacity) +
                " characters a DOS name may have";
  // With bases of 76 or 77 characters the cut names still differ; from 78 on only the shared dot
  // or less remains, so they are equal.
  const std::string opened = names.Ascii == names.Ansi
                                 ? "both would be the one file " + quote(names.Ascii)
                                 : "they would be " + quote(names.Ascii) + " and " +
                                       quote(names.Ansi) + ", which the board never shows";
  return "the bulletins' names " + made + " " + why + ": " + opened;
}

void RefuseMeetingNames(std::string_view bulletinBase) {
  const BulletinNames names = JudgedBulletinNames(bulletinBase);
  if (!names.Meet && !names.OneFile) return;
  // Noted before the error screen, which does not return.
  platform::NoteFileFailure(platform::HostPath(names.Ascii),
                            NamesMeetReason(bulletinBase, InQuotes), true);
  run::ShowFileError(kAsciiCreateFailed);
}

}  // namespace korvel::bulletin
