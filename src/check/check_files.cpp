#include "check/check_files.h"

#include "run/file_exists.h"
#include "platform/dos_error.h"

namespace korvel::check {
namespace {

constexpr uint8_t kCheckOpenMode = platform::kAccessRead | platform::kShareDenyNone;
constexpr uint16_t kReadChunk = 32768;

std::string KindText(const platform::EntryInfo& entry) {
  std::string text;
  switch (entry.Kind) {
    case platform::EntryKind::Missing:
      return "not there";
    case platform::EntryKind::PathMissing:
      return "not there: a directory on the way to it is missing";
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

// Whether the entry serves the use, and the words that say so.
bool Judge(const platform::EntryInfo& entry, std::string_view dosName, RunUse use,
           std::string& verdict) {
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
    case RunUse::WriteIn:
      if (entry.Kind != platform::EntryKind::Directory) {
        verdict = "a run must find a directory there";
        return false;
      }
      verdict = entry.Writable ? "this user may create files in it, as a run must"
                               : "this user may not create files in it, and a run must";
      return entry.Writable;
  }
  return false;
}

std::string HeldText(const platform::HeldBy& held) {
  return held.Holder.empty() ? "another process" : held.Holder;
}

}  // namespace

FileState CheckEntry(CheckReport& report, std::string_view topic, std::string_view dosName,
                     RunUse use) {
  FileState state{platform::ProbeEntry(dosName), false};
  std::string verdict;
  state.Usable = Judge(state.Entry, dosName, use, verdict);
  Add(report, state.Usable ? Severity::Ok : Severity::Error, topic,
      Quoted(dosName) + " is " + Quoted(state.Entry.HostPath) + ": " + KindText(state.Entry) +
          "; " + verdict);
  return state;
}

bool CheckSharing(CheckReport& report, std::string_view topic, std::string_view dosName,
                  uint8_t openMode, bool create, std::string_view runWaits) {
  const platform::HeldBy held = platform::ProbeSharing(dosName, openMode, create);
  if (!held.Busy) return false;
  Add(report, Severity::Error, topic,
      "busy: " + HeldText(held) + " holds it open in a way that refuses a run's " +
          (create ? std::string("create")
                  : "open with the open-mode byte " + std::to_string(openMode)) +
          "; " + std::string(runWaits));
  return true;
}

bool CheckRegion(CheckReport& report, std::string_view topic, platform::DosHandle handle,
                 uint32_t offset, uint32_t length, bool exclusive, std::string_view runWaits) {
  const platform::HeldBy held = platform::ProbeRegion(handle, offset, length, exclusive);
  if (!held.Busy) return false;
  Add(report, Severity::Error, topic,
      "busy: " + HeldText(held) + " holds a lock on bytes " + std::to_string(held.First) + " to " +
          (held.Last == UINT64_MAX ? std::string("the end") : std::to_string(held.Last)) +
          ", where a run locks bytes " + std::to_string(offset) + " to " +
          std::to_string(uint64_t{offset} + length - 1) + "; " + std::string(runWaits));
  return true;
}

uint16_t OpenForCheck(std::string_view dosName, platform::DosHandle& handle) {
  return platform::DosOpen(dosName, kCheckOpenMode, true, handle);
}

uint16_t ReadForCheck(platform::DosHandle handle, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  uint8_t buffer[kReadChunk];
  while (bytes.size() < maxBytes) {
    const std::size_t want = std::min<std::size_t>(kReadChunk, maxBytes - bytes.size());
    uint16_t done = 0;
    const uint16_t code = platform::DosRead(handle, buffer, static_cast<uint16_t>(want), done);
    if (code != platform::kDosOk) return code;
    if (done == 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer), done);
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
