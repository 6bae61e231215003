#include "check/check_files.h"

#include <algorithm>

#include "platform/dos_error.h"
#include "platform/host_call_watch.h"
#include "platform/system_services.h"
#include "platform/whole_file_replace.h"
#include "run/file_exists.h"

namespace korvel::check {
namespace {

constexpr uint8_t kCheckOpenMode = platform::kAccessRead | platform::kShareDenyNone;
constexpr uint16_t kReadChunk = 32768;
// A node holds a record or a file for a moment at a time: what is let go within this while
// costs a run a moment's wait, not its minute.
constexpr uint32_t kRetestMs = 1000;
constexpr uint32_t kRetestPollMs = 50;
constexpr uint32_t kMsPerDay = 24 * 3600 * 1000;

uint32_t MsOfDay(const platform::DosTime& t) {
  return ((t.Hour * 60u + t.Minute) * 60u + t.Second) * 1000u + t.Hundredths * 10u;
}

// What the retest saw: the holder as first named, whether it let go within the watch, and how
// long it was seen held (from the first finding to the last probe that found it busy).
struct Retest {
  platform::HeldBy Held{};
  bool LetGo = false;
  uint32_t SeenMs = 0;
};

// Probes again, every 50 ms by the platform's clock and sleep, for up to a second, while it
// finds the thing busy. The holder is named at the first finding (after a second it may have
// gone), and the later probes do not look for it again.
template <typename Probe>
Retest HeldAfterRetest(Probe probe) {
  Retest seen;
  seen.Held = probe(false);
  if (!seen.Held.Busy) return seen;
  const platform::HeldBy named = probe(true);
  if (!named.Busy) {
    seen.LetGo = true;
    return seen;
  }
  seen.Held = named;
  const uint32_t start = MsOfDay(platform::GetTime());
  const auto elapsed = [start] {
    return (MsOfDay(platform::GetTime()) + kMsPerDay - start) % kMsPerDay;
  };
  for (uint32_t polls = 0; polls * kRetestPollMs < kRetestMs; ++polls) {
    seen.SeenMs = elapsed();
    platform::Delay(kRetestPollMs);
    if (!probe(false).Busy) {
      seen.LetGo = true;
      return seen;
    }
    seen.SeenMs = elapsed();
    if (seen.SeenMs >= kRetestMs) break;
  }
  return seen;
}

// "0.35 s" and the like.
std::string SecondsText(uint32_t ms) {
  const uint32_t hundredths = (ms + 5) / 10;
  std::string cents = std::to_string(hundredths % 100);
  if (cents.size() < 2) cents.insert(0, 1, '0');
  return std::to_string(hundredths / 100) + "." + cents + " s";
}

// The watch's name of a call: the report's topic and the DOS name, a tab between them.
std::string WatchName(std::string_view topic, std::string_view dosName) {
  return std::string(topic) + "\t" + std::string(dosName);
}

std::string KindText(const platform::EntryInfo& entry) {
  std::string text;
  switch (entry.Kind) {
    case platform::EntryKind::Missing:
      return "not there";
    case platform::EntryKind::PathMissing:
      return "not there: a directory on the way to it is missing";
    case platform::EntryKind::PathNoDirectory:
      return "not there: something on the way to it is no directory";
    case platform::EntryKind::DanglingLink:
      return "a symbolic link that leads nowhere";
    case platform::EntryKind::Unreachable:
      return "cannot be looked at: this user may not search a directory on the way to it";
    case platform::EntryKind::Other:
      return "no plain file (a device, a pipe or a socket)";
    case platform::EntryKind::Directory:
      text = "a directory";
      break;
    case platform::EntryKind::PlainFile:
      text = "a plain file of " + Plural(entry.Size, "byte", "bytes");
      break;
  }
  if (entry.Hidden) text += ", hidden";
  if (entry.ReadOnly) text += ", read-only";
  return text;
}

// Whether the entry serves the use, and the words that say so; `onlyNote` when it serves the
// use but not every time (a line of its own severity, a note).
bool Judge(const platform::EntryInfo& entry, std::string_view dosName, RunUse use,
           std::string& verdict, bool& onlyNote) {
  const bool plain = entry.Kind == platform::EntryKind::PlainFile;
  switch (use) {
    case RunUse::Found:
      if (run::FileExists(dosName)) {
        verdict = "found, as a run must find it";
        return true;
      }
      verdict = plain ? "a run's search for a plain file does not find it"
                      : "a run must find a plain file there";
      return false;
    case RunUse::Read:
      if (!plain) {
        verdict = "a run must open a plain file there for reading";
        return false;
      }
      verdict = entry.Readable ? "this user may read it, as a run must"
                               : "this user may not read it, and a run must";
      return entry.Readable;
    case RunUse::ReadWrite:
    case RunUse::ReadWriteOrCreate:
      if (!plain) {
        verdict = "a run must open a plain file there for reading and writing";
        return false;
      }
      if (!entry.Readable || !entry.Writable || entry.ReadOnly) {
        verdict = entry.ReadOnly ? "read-only: a run's open for reading and writing is refused"
                                 : "this user may not read and write it, and a run must";
        return false;
      }
      verdict = "this user may read and write it, as a run must";
      return true;
    case RunUse::CreateOrCut: {
      if (plain) {
        if (!entry.Writable || entry.ReadOnly) {
          verdict = "a run must cut it and write it anew, and this user may not write it";
          return false;
        }
        verdict = "a run cuts it and writes it anew; this user may write it";
        return true;
      }
      if (entry.Kind == platform::EntryKind::DanglingLink) {
        verdict = "a run cannot create the file through it";
        return false;
      }
      if (entry.Kind != platform::EntryKind::Missing) {
        verdict = "a run must create a file there";
        return false;
      }
      std::string directory;
      if (platform::MayCreateIn(dosName, directory)) {
        verdict = "a run creates it in " + Quoted(directory) + ", where this user may create files";
        return true;
      }
      verdict = "a run must create it, and this user may not create files in " + Quoted(directory);
      return false;
    }
    case RunUse::ReplacedWhole: {
      if (entry.IsLink) {
        verdict = std::string("a run refuses it: ") + platform::kReplacedLinkReason;
        return false;
      }
      if (entry.Kind == platform::EntryKind::PathMissing ||
          entry.Kind == platform::EntryKind::PathNoDirectory) {
        verdict = "a run must write it whole in its directory";
        return false;
      }
      if (!plain && entry.Kind != platform::EntryKind::Missing) {
        verdict = "a run must find a plain file there, or nothing";
        return false;
      }
      std::string directory;
      const bool mayCreate = platform::MayCreateIn(dosName, directory);
      const std::string how = plain ? "a run replaces it whole by a new file made in "
                                    : "a run makes it whole as a new file in ";
      verdict = how + Quoted(directory) +
                (mayCreate ? ", where this user may create files"
                           : ", and this user may not create files there");
      return mayCreate;
    }
    case RunUse::WriteIn:
      if (entry.Kind != platform::EntryKind::Directory) {
        verdict = "a run must find a directory there";
        return false;
      }
      if (entry.Writable) {
        verdict = "this user may create files in it, as a run must to make a bulletin";
        return true;
      }
      // A run cuts a bulletin that is there; it creates one only where it is missing, which
      // the bulletin's own line judges.
      verdict =
          "this user may not create files in it: a run can only cut and rewrite the bulletins "
          "that are there, and cannot make one that is missing";
      onlyNote = true;
      return true;
  }
  return false;
}

std::string HeldText(const platform::HeldBy& held) {
  if (held.HolderPid == 0) return "another process";
  return "process " + std::to_string(held.HolderPid) +
         (held.HolderName.empty() ? std::string() : " " + Quoted(held.HolderName));
}

// What another process held, however long the check saw it: a warning, as a run waits for
// it and goes on once it is let go. Whether another node lets go within the minute is not the
// check's to know, so a hold alone never says that a run fails.
void ReportHeld(CheckReport& report, std::string_view topic, const Retest& seen,
                const std::string& what, std::string_view runWaits) {
  const std::string seenFor =
      seen.LetGo ? ", seen held for " + SecondsText(seen.SeenMs) + " and then let go"
                 : ", seen held for all of the check's " + SecondsText(seen.SeenMs) + " watch";
  Add(report, Severity::Warning, topic,
      "busy: " + HeldText(seen.Held) + " holds" + what + seenFor +
          "; a run waits up to a minute for it to be let go, and only if it is still held then " +
          std::string(runWaits));
}

bool Inside(const std::string& path, const std::string& directory) {
  if (directory.empty() || path.compare(0, directory.size(), directory) != 0) return false;
  return path.size() == directory.size() || directory.back() == '/' ||
         path[directory.size()] == '/';
}

std::string UserText(uint32_t user) { return "user " + std::to_string(user); }

// The lines for a name that is a symbolic link or lies behind one, or that is another user's
// file of several names; false when a run would refuse to go through the link or to write the
// file.
bool CheckLink(CheckReport& report, std::string_view topic, const platform::EntryInfo& entry,
               bool runWrites, bool runCreates) {
  if (entry.IsLink) {
    const std::string what = "a symbolic link to " + Quoted(entry.LinkTarget);
    if (entry.ResolvedPath.empty()) {
      Add(report, Severity::Warning, topic, what + ", which leads nowhere");
    } else {
      const bool inBoard =
          std::any_of(report.BoardDirectories.begin(), report.BoardDirectories.end(),
                      [&](const std::string& d) { return Inside(entry.ResolvedPath, d); });
      if (inBoard)
        Add(report, Severity::Note, topic, what + " (" + Quoted(entry.ResolvedPath) + ")");
      else
        Add(report, Severity::Warning, topic,
            what + " (" + Quoted(entry.ResolvedPath) +
                "), outside the board's directories (MainBbsPath, NodePath and the current "
                "directory)");
    }
  }
  if (!entry.RefusedLink.empty()) {
    Add(report, Severity::Error, topic,
        "the symbolic link " + Quoted(entry.RefusedLink) + " belongs to " +
            UserText(entry.LinkOwner) + ", its target to " + UserText(entry.TargetOwner) +
            ", and the check runs as neither: a run refuses to follow it, to read or to write");
    return false;
  }
  if (runWrites && entry.HardLinkRefused) {
    Add(report, Severity::Error, topic,
        "a file of " + std::to_string(entry.Links) + " names (hard links) that belongs to " +
            UserText(entry.TargetOwner) + ": a run refuses to write it");
    return false;
  }
  if (!entry.IsLink || !runCreates || entry.LinkTrusted) return true;
  Add(report, Severity::Error, topic,
      "the link belongs to " + UserText(entry.LinkOwner) +
          " and leads nowhere, and the check runs as another user: a run refuses to create "
          "the file through it");
  return false;
}

}  // namespace

FileState CheckEntry(CheckReport& report, std::string_view topic, std::string_view dosName,
                     RunUse use) {
  FileState state{};
  std::string verdict;
  bool onlyNote = false;
  {
    platform::WatchedHostCall watch(WatchName(topic, dosName));
    state.Entry = platform::ProbeEntry(dosName);
    state.Usable = Judge(state.Entry, dosName, use, verdict, onlyNote);
  }
  const bool runCreates = use == RunUse::CreateOrCut || use == RunUse::ReadWriteOrCreate;
  const bool runWrites = runCreates || use == RunUse::ReadWrite;
  // The lines about links come after the name's own line, whose verdict they may overturn.
  CheckReport links;
  links.BoardDirectories = report.BoardDirectories;
  if (!CheckLink(links, topic, state.Entry, runWrites, runCreates) && state.Usable) {
    state.Usable = false;
    verdict += ", but a run refuses it for the link below";
  }
  Add(report,
      !state.Usable ? Severity::Error
      : onlyNote    ? Severity::Note
                    : Severity::Ok,
      topic,
      Quoted(dosName) + " is " + Quoted(state.Entry.HostPath) + ": " + KindText(state.Entry) +
          "; " + verdict);
  for (const std::string& line : links.Lines) report.Lines.push_back(line);
  report.Warnings += links.Warnings;
  return state;
}

void CheckSharing(CheckReport& report, std::string_view topic, std::string_view dosName,
                  uint8_t openMode, bool create, std::string_view runWaits) {
  const Retest seen = HeldAfterRetest([&](bool nameHolder) {
    platform::WatchedHostCall watch(WatchName(topic, dosName));
    return platform::ProbeSharing(dosName, openMode, create, nameHolder);
  });
  const platform::HeldBy& held = seen.Held;
  if (!held.Busy) return;
  const std::string refused =
      create ? std::string("create") : "open with the open-mode byte " + std::to_string(openMode);
  const std::string what =
      held.Guard ? " the sharing claims' guard byte, which a writable open holds only for the "
                   "moment of its own check, and so refuses a run's " +
                       refused
                 : " it open in a way that refuses a run's " + refused;
  ReportHeld(report, topic, seen, what, runWaits);
}

namespace {

// Who holds the region against a run's lock of it, tested again as HeldAfterRetest does.
Retest RegionHeldAfterRetest(platform::DosHandle handle, uint32_t offset, uint32_t length,
                             bool exclusive) {
  return HeldAfterRetest([&](bool nameHolder) {
    platform::WatchedHostCall watch("");  // the file of the handle's open
    return platform::ProbeRegion(handle, offset, length, exclusive, nameHolder);
  });
}

}  // namespace

void CheckRegion(CheckReport& report, std::string_view topic, platform::DosHandle handle,
                 uint32_t offset, uint32_t length, bool exclusive, std::string_view runWaits) {
  const Retest seen = RegionHeldAfterRetest(handle, offset, length, exclusive);
  const platform::HeldBy& held = seen.Held;
  if (!held.Busy) return;
  const std::string bytes =
      " a lock on bytes " + std::to_string(held.First) + " to " +
      (held.Last == UINT64_MAX ? std::string("the end") : std::to_string(held.Last)) +
      ", where a run locks bytes " + std::to_string(offset) + " to " +
      std::to_string(uint64_t{offset} + length - 1);
  ReportHeld(report, topic, seen, bytes, runWaits);
}

bool RegionSeenHeld(platform::DosHandle handle, uint32_t offset, uint32_t length, bool exclusive,
                    std::string& holder) {
  const Retest seen = RegionHeldAfterRetest(handle, offset, length, exclusive);
  holder = HeldText(seen.Held);
  if (!seen.Held.Busy) return false;
  holder += seen.LetGo
                ? " (seen held for " + SecondsText(seen.SeenMs) + ", then let go)"
                : " (seen held for all of the check's " + SecondsText(seen.SeenMs) + " watch)";
  return true;
}

uint16_t RetriedWhileRefused(const std::function<uint16_t()>& attempt,
                             const std::function<bool()>& refusedForGood) {
  const auto refused = [&](uint16_t code) {
    return (code == platform::kAccessDenied || code == platform::kLockViolation) &&
           !(refusedForGood && refusedForGood());
  };
  uint16_t code = attempt();
  if (!refused(code)) return code;
  const uint32_t start = MsOfDay(platform::GetTime());
  while ((MsOfDay(platform::GetTime()) + kMsPerDay - start) % kMsPerDay < kRetestMs) {
    platform::Delay(kRetestPollMs);
    code = attempt();
    if (!refused(code)) break;
  }
  return code;
}

namespace {

// One attempt of OpenForCheck's open, the entry looked at first; gives it in `entry`.
uint16_t OpenOnceForCheck(std::string_view dosName, platform::DosHandle& handle,
                          platform::EntryInfo& entry) {
  platform::WatchedHostCall watch(WatchName("", dosName));
  entry = platform::ProbeEntry(dosName);
  if (entry.Kind != platform::EntryKind::PlainFile) return platform::kAccessDenied;
  return platform::DosOpen(dosName, kCheckOpenMode, true, handle);
}

// What is no plain file, and a file this user may not read, are refused for good: no attempt
// is made again.
bool RefusedForGood(const platform::EntryInfo& entry) {
  return entry.Kind != platform::EntryKind::PlainFile || !entry.Readable;
}

}  // namespace

uint16_t OpenForCheck(std::string_view dosName, platform::DosHandle& handle) {
  platform::EntryInfo entry{};
  return RetriedWhileRefused([&] { return OpenOnceForCheck(dosName, handle, entry); },
                             [&] { return RefusedForGood(entry); });
}

uint16_t ReadForCheck(platform::DosHandle handle, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  uint8_t buffer[kReadChunk];
  while (bytes.size() < maxBytes) {
    const std::size_t want = std::min<std::size_t>(kReadChunk, maxBytes - bytes.size());
    uint16_t done = 0;
    uint16_t code = platform::kDosOk;
    {
      platform::WatchedHostCall watch("");
      code = platform::DosRead(handle, buffer, static_cast<uint16_t>(want), done);
    }
    if (code != platform::kDosOk) return code;
    if (done == 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer), done);
  }
  return platform::kDosOk;
}

uint16_t ReadFileForCheck(std::string_view dosName, uint64_t offset, std::size_t maxBytes,
                          std::string& bytes) {
  bytes.clear();
  uint8_t buffer[kReadChunk];
  while (bytes.size() < maxBytes) {
    const uint64_t at = offset + bytes.size();
    if (at > UINT32_MAX) break;
    const std::size_t want = std::min<std::size_t>(kReadChunk, maxBytes - bytes.size());
    uint16_t done = 0;
    // The open and the read are retried as one: a read refused by another process's lock (a
    // host whose locks bind reads) opens again, so the check's claim still lasts one read.
    platform::EntryInfo entry{};
    const uint16_t code = RetriedWhileRefused(
        [&] {
          platform::DosHandle handle = platform::kNoHandle;
          const uint16_t opened = OpenOnceForCheck(dosName, handle, entry);
          if (opened != platform::kDosOk) return opened;
          platform::WatchedHostCall watch(WatchName("", dosName));
          uint16_t result = platform::DosSeek(handle, static_cast<uint32_t>(at));
          if (result == platform::kDosOk)
            result = platform::DosRead(handle, buffer, static_cast<uint16_t>(want), done);
          platform::DosClose(handle);
          return result;
        },
        [&] { return RefusedForGood(entry); });
    if (code != platform::kDosOk) return code;
    bytes.append(reinterpret_cast<const char*>(buffer), done);
    if (done < want) break;
  }
  return platform::kDosOk;
}

std::string DosCodeText(uint16_t code) {
  std::string text = std::to_string(code);
  switch (code) {
    case platform::kFileNotFound:
      return text + " (file not found)";
    case platform::kPathNotFound:
      return text + " (path not found)";
    case platform::kAccessDenied:
      return text + " (access denied)";
    case platform::kLockViolation:
      return text + " (lock violation)";
    case platform::kGeneralFailure:
      return text + " (general failure)";
    default:
      return text;
  }
}

}  // namespace korvel::check
