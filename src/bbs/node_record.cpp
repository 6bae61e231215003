#include "bbs/node_record.h"

#include <array>

#include "app/console_screens.h"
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
  return Cut(std::string(chosen) + "\\DISPLAY\\");
}

std::string ResolveDisplayDir(std::string_view mainBbsPath, std::string_view nodePath) {
  const std::string name = Cut(std::string(nodePath) + "\\NODE.DAT");

  share::RecordFile file{};
  if (!share::OpenSharedFile(file, name, kNodeRecordSize, share::kAccessReadWrite, share::kShareDenyNone)) {
    app::ShowFileError("ERROR Opening NODE.DAT!");
  }
  if (share::LockRegion(share::FileHandle(file), 0, kNodeRecordSize) != 0) {
    share::CloseRecordFile(file);
    share::IoResult();
    app::ShowFileError("ERROR Reading NODE.DAT!");
  }

  // A record that cannot be read whole (a short file, a failed read) leaves the flag at 0, the
  // board's main display directory, and its failure is not left pending for later operations.
  std::array<uint8_t, kNodeRecordSize> record{};
  const bool whole = share::ReadRecord(file, record.data());
  share::IoResult();
  const uint16_t flag = whole ? NodeDisplayFlag(record.data()) : 0;

  share::UnlockRegion(share::FileHandle(file), 0, kNodeRecordSize);
  share::CloseRecordFile(file);
  share::IoResult();

  return DisplayDirFor(mainBbsPath, nodePath, flag);
}

}  // namespace korvel::bbs
