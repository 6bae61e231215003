#include "bbs/node_record.h"

#include <array>

#include "run/console_screens.h"
#include "share/io_result.h"
#include "share/pstring.h"
#include "share/record_file.h"
#include "share/region_lock.h"
#include "share/shared_open.h"

namespace korvel::bbs {

uint16_t NodeDisplayFlag(const uint8_t* record) {
  return static_cast<uint16_t>(record[kNodeDisplayFlagOffset] |
                               (record[kNodeDisplayFlagOffset + 1] << 8));
}

std::string DisplayDirFor(std::string_view mainBbsPath, std::string_view nodePath, uint16_t flag) {
  const std::string_view chosen = flag == 0 ? mainBbsPath : nodePath;
  return Truncated(std::string(chosen) + "\\DISPLAY\\");
}

namespace {

// The file is closed first, so that no lock of it stays held while the error screen counts down.
[[noreturn]] void ReadFailed(share::RecordFile& file) {
  share::CloseRecordFile(file);
  share::IoResult();
  run::ShowFileError(kNodeReadFailed);
}

}  // namespace

std::string NodeRecordPath(std::string_view nodePath) {
  return Truncated(std::string(nodePath) + "\\NODE.DAT");
}

std::string ResolveDisplayDir(std::string_view mainBbsPath, std::string_view nodePath) {
  const std::string name = NodeRecordPath(nodePath);

  share::RecordFile file{};
  if (!share::OpenSharedFile(file, name, kNodeRecordSize, share::kAccessReadWrite,
                             share::kShareDenyNone)) {
    run::ShowFileError(kNodeOpenFailed);
  }
  if (share::LockRegion(share::FileHandle(file), 0, kNodeRecordSize) != 0) ReadFailed(file);

  // A file too short for a whole record leaves the flag at 0, the board's main display
  // directory. A read that failed is no short file: the bulletins would go to a directory
  // chosen by no record, so it ends the run, as a failed lock, unlock or close does.
  std::array<uint8_t, kNodeRecordSize> record{};
  const bool whole = share::ReadRecord(file, record.data());
  const uint16_t readCode = share::IoResult();
  if (!whole && !share::IsShortRecord(readCode)) ReadFailed(file);
  const uint16_t flag = whole ? NodeDisplayFlag(record.data()) : 0;

  if (share::UnlockRegion(share::FileHandle(file), 0, kNodeRecordSize) != 0) ReadFailed(file);
  share::CloseRecordFile(file);
  if (share::IoResult() != 0) run::ShowFileError(kNodeReadFailed);

  return DisplayDirFor(mainBbsPath, nodePath, flag);
}

}  // namespace korvel::bbs
