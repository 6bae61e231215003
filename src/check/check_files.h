// The board check's look at the files and directories a run uses: what each DOS name maps to,
// whether this user may use it as the run must, where a link among them leads, whether another
// process holds it (looked at again for a moment, and a warning, since a run waits for it),
// and reading a file through opens for reading shared with every other open, with no retries.
// Every host call here is made under the host call watch (host_call_watch.h), named by its file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "check/check_report.h"
#include "platform/dos_files.h"
#include "platform/file_probe.h"

namespace korvel::check {

// What a run does with a name.
enum class RunUse : uint8_t {
  Found,              // only tests that a plain file is there (find first)
  Read,               // opens it for reading
  ReadWrite,          // opens it for reading and writing
  ReadWriteOrCreate,  // the same, and creates it where it is missing (the door data file)
  CreateOrCut,        // creates it, or cuts the file that is there
  WriteIn,            // a directory in which a run creates files
  ReplacedWhole,      // a file that a run replaces by a new one made beside it (the web page)
};

struct FileState {
  platform::EntryInfo Entry;
  bool Usable;  // as far as the name's kind and the rights tell, the run's use goes through
};

// One line for the name: its DOS name, host path, kind, and whether this user may use it as
// a run must. An unusable name is an error line. A name that is a symbolic link gets a line
// with its target, a warning when the target lies outside the report's BoardDirectories, and
// an error when a run that writes the file (KORVEL.DAT, a bulletin) would refuse to write
// through it.
FileState CheckEntry(CheckReport& report, std::string_view topic, std::string_view dosName,
                     RunUse use);

// Whether another process holds the file so that a run's open with `openMode` (a create, when
// `create`) would be refused, looked at again for up to a second. A file seen held, however
// long, gets a warning naming the holder where the host tells, how long it was seen held, and
// that a run waits up to a minute for it; `runWaits` says what a run does when it is still held
// then ("shows \"ERROR ...\""). A run goes on once the other process lets go, so a hold alone
// does not make a run fail.
void CheckSharing(CheckReport& report, std::string_view topic, std::string_view dosName,
                  uint8_t openMode, bool create, std::string_view runWaits);

// Whether another process holds bytes of a region that a run locks; lines as for CheckSharing.
void CheckRegion(CheckReport& report, std::string_view topic, platform::DosHandle handle,
                 uint32_t offset, uint32_t length, bool exclusive, std::string_view runWaits);

// Whether another process holds bytes of a region that a run locks, looked at again for up
// to a second; `holder` names it and how long it was seen held. Reports nothing: for a lock
// that only some runs take, which the caller words.
bool RegionSeenHeld(platform::DosHandle handle, uint32_t offset, uint32_t length, bool exclusive,
                    std::string& holder);

// Makes the attempt (an open or a read of the check's own) and, while the host refuses it as a
// run's open or read is refused by another process's open or lock (5 or 33), again every
// 50 ms for up to a second: the nodes, and other checks beside this one, hold a file or a
// region for a moment at a time, and a run waits for them. Gives the last attempt's code.
// No attempt is made again once `refusedForGood` (where given) says the refusal is final.
uint16_t RetriedWhileRefused(const std::function<uint16_t()>& attempt,
                             const std::function<bool()>& refusedForGood = nullptr);

// Opens a plain file for reading, shared with every other open (open-mode byte 0x40), once;
// anything else (a FIFO, whose open lets a waiting writer through, a device, a socket, a
// directory) is not opened: 5 (access denied). An open that another process's hold refuses is
// retried as RetriedWhileRefused does. Holds a sharing claim until DosClose: for the region
// tests of CheckRegion, not for reading.
uint16_t OpenForCheck(std::string_view dosName, platform::DosHandle& handle);
// Reads up to `maxBytes` from the start of the open file (the configuration file, which takes
// part in no sharing).
uint16_t ReadForCheck(platform::DosHandle handle, std::size_t maxBytes, std::string& bytes);
// Reads up to `maxBytes` of a plain file from byte `offset` on (a file larger than 4 GiB, past
// what a DOS position reaches, is read that far), in reads of up to 32 KiB, each through its
// own open as OpenForCheck makes it and closed right after: the check's sharing claim lasts
// one read, so a node's open that denies reading waits for no more than that. A read that
// gives fewer bytes than asked ends it (the end of the file).
uint16_t ReadFileForCheck(std::string_view dosName, uint64_t offset, std::size_t maxBytes,
                          std::string& bytes);

// "2 (file not found)" and the like.
std::string DosCodeText(uint16_t code);

}  // namespace korvel::check
