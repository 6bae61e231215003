// The board check's look at the files and directories a run uses: what each DOS name maps to,
// whether this user may use it as the run must, whether another process holds it, and reading
// a file through an open for reading shared with every other open, with no retries.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "check/check_report.h"
#include "platform/dos_files.h"
#include "platform/file_probe.h"

namespace korvel::check {

// What a run does with a name.
enum class RunUse : uint8_t {
  Found,        // only tests that a plain file is there (find first)
  Read,         // opens it for reading
  ReadWrite,    // opens it for reading and writing
  CreateOrCut,  // creates it, or cuts the file that is there
  WriteIn,      // a directory in which a run creates files
};

struct FileState {
  platform::EntryInfo Entry;
  bool Usable;  // as far as the name's kind and the rights tell, the run's use goes through
};

// One line for the name: its DOS name, host path, kind, and whether this user may use it as
// a run must. An unusable name is an error line.
FileState CheckEntry(CheckReport& report, std::string_view topic, std::string_view dosName,
                     RunUse use);

// Whether another process holds the file so that a run's open with `openMode` (a create, when
// `create`) would be refused now; a busy file gets a line saying what the run would do.
bool CheckSharing(CheckReport& report, std::string_view topic, std::string_view dosName,
                  uint8_t openMode, bool create, std::string_view runWaits);

// Whether another process holds bytes of a region that a run locks; a busy region gets a line.
bool CheckRegion(CheckReport& report, std::string_view topic, platform::DosHandle handle,
                 uint32_t offset, uint32_t length, bool exclusive, std::string_view runWaits);

// Opens a file for reading, shared with every other open (open-mode byte 0x40), once.
uint16_t OpenForCheck(std::string_view dosName, platform::DosHandle& handle);
// Reads up to `maxBytes` from the start of the open file.
uint16_t ReadForCheck(platform::DosHandle handle, std::size_t maxBytes, std::string& bytes);

// "2 (file not found)" and the like.
std::string DosCodeText(uint16_t code);

}  // namespace korvel::check
