#include "check/check_text_reads.h"

#include "bbs/line_warnings.h"
#include "check/check_files.h"
#include "check/check_report.h"
#include "platform/dos_error.h"
#include "platform/file_probe.h"
#include "platform/host_call_watch.h"
#include "share/file_open_mode.h"
#include "share/io_result.h"
#include "share/region_lock.h"

namespace korvel::check {
namespace {

// The caller log and the menus are read through the text file's transfers, each of which the
// host call watch times, named after the file that the open before them named.
// A read that another process's lock refuses is retried as RetriedWhileRefused does.
uint16_t WatchedRead(platform::DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t& done) {
  return RetriedWhileRefused([&] {
    platform::WatchedHostCall watch("");
    return platform::HostTransfers().Read(handle, buffer, count, done);
  });
}

// Calls on an open text file, watched under its name.
std::string WatchedName(const share::TextFile& f) { return std::string("\t") + f.Name; }

}  // namespace

std::string BareLfText(std::string_view line) { return bbs::BareLfWords(line, Quoted); }

uint64_t BareLfsAtEnd(std::string_view dosName, uint64_t look) {
  platform::EntryKind kind = platform::EntryKind::Missing;
  uint64_t size = 0;
  {
    platform::WatchedHostCall watch(std::string("\t") + std::string(dosName));
    const auto entry = platform::ProbeEntry(dosName);
    kind = entry.Kind;
    size = entry.Size;
  }
  if (kind != platform::EntryKind::PlainFile) return 0;
  const uint64_t from = size > look ? size - look : 0;
  std::string bytes;
  if (ReadFileForCheck(dosName, from, static_cast<std::size_t>(look), bytes) != platform::kDosOk)
    return 0;
  uint64_t bare = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) ++bare;
  return bare;
}

ReadsWatched::ReadsWatched() { platform::Transfers().Read = WatchedRead; }
ReadsWatched::~ReadsWatched() { platform::Transfers() = Saved; }

uint16_t OpenBoardText(share::TextFile& f, std::string_view topic, std::string_view dosName) {
  platform::WatchedHostCall watch(std::string(topic) + "\t" + std::string(dosName));
  const platform::EntryInfo entry = platform::ProbeEntry(dosName);
  if (entry.Kind != platform::EntryKind::PlainFile) return platform::kFileNotFound;
  const auto open = [&] {
    share::AssignSharedText(f, dosName);
    share::FileOpenMode() = kReadShared;
    share::OpenTextForReading(f);
    return share::IoResult();
  };
  // An open that another process's hold refuses is retried, as a run waits for it; a file
  // this user may not read is refused for good.
  return RetriedWhileRefused(open, [&] { return !entry.Readable; });
}

void CloseBoardText(share::TextFile& f) {
  platform::WatchedHostCall watch(WatchedName(f));
  share::CloseText(f);
  share::IoResult();
}

bool TryReadLock(share::TextFile& f) {
  platform::WatchedHostCall watch(WatchedName(f));
  return platform::DosLockRegion(share::TextFileHandle(f), 0, share::WholeFileLockLength) ==
         platform::kDosOk;
}

void ReleaseReadLock(share::TextFile& f) {
  platform::WatchedHostCall watch(WatchedName(f));
  platform::DosUnlockRegion(share::TextFileHandle(f), 0, share::WholeFileLockLength);
}

}  // namespace korvel::check
