// What the Linux file services' own files share: the table of open handles, the bits of the
// open-mode byte, and the helpers that the opens, the transfers, the region locks and the busy
// waits each need. A DOS handle is the host's file descriptor; the table keeps the access that
// each handle was opened with, so that the DOS rules on reading and writing hold whatever the
// host fd allows, and a handle this layer did not open is invalid. It also keeps the file
// position as the program sees it and what was read ahead under the handle's region locks
// (read_ahead.h).
#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/read_ahead.h"

namespace korvel::platform {

// O_NONBLOCK for the open: a FIFO must not hold the open until a writer comes. Every open
// that succeeds is checked to be a regular file, on which the flag changes nothing.
constexpr int kHostOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr uint8_t kAccessBits = 0x07;
constexpr uint8_t kReservedBit = 0x08;
constexpr uint8_t kSharingBits = 0x70;

constexpr uint64_t kNoKnownEnd = ~uint64_t{0};

struct OpenHandle {
  uint8_t Access;     // kAccessRead, kAccessWrite or kAccessReadWrite
  uint64_t Position;  // where the program's next read or write goes
  ReadAhead Ahead;
  std::string Path;  // the host path opened, for the reason of a failure (file_failure.h)
  // On a mount whose locks leave the client's cache stale (cache_coherence_linux.h): reads
  // under a lock go past the cache, and what was written is sent on before a lock is let go.
  bool PastCache = false;
  bool Written = false;  // since the last send
  // Written since the last sync of the file's data: the close syncs it, so that what a run
  // reports done survives a power cut. On a mount whose locks need the send above, that send
  // is such a sync.
  bool Unsynced = false;
  bool Changed = false;  // written at all
  // The open cut the file, or made its name. A handle that writes syncs the file's data at
  // its close, and the folder that holds a name it made. One that writes nothing leaves both
  // to the next handle on the file that writes: a created file is closed and opened again
  // before it is written, and the sync that counts is the one whose failure that writer's
  // close reports.
  bool Cut = false;
  bool NewName = false;
  uint32_t LocksHeld = 0;  // region locks this handle holds
  // Where a read under the handle's locks found the end of the file, within bytes the locks
  // cover: no process that follows the locking can move it while they are held, so reads
  // from there give 0 without asking the host again. Forgotten with what was read ahead.
  uint64_t KnownEnd = kNoKnownEnd;
  // The size that the open found, given to the first size query if nothing that could have
  // let another process's change in (a lock or unlock) or a write of its own came between:
  // to every other process that query might as well have been made at the open.
  uint64_t SizeAtOpen = 0;
  bool SizeFresh = false;
  bool Direct = false;  // switched to direct reads (cache_coherence_linux.h)
  // Each write made under the file's write gate and sent on before it is let go
  // (write_gate_linux.h): a handle that writes on such a mount, where other opens may write.
  bool GatedWrites = false;
};

// The open handles, indexed by handle (the host fd); every transfer looks here. Made at the
// first open and never destroyed, so a handle may still be closed while the program ends.
extern std::vector<std::optional<OpenHandle>>* g_handles;

std::vector<std::optional<OpenHandle>>& Handles();

// The open handle, or null for a handle this layer did not open. Inline: every transfer
// starts here.
inline OpenHandle* FindHandle(DosHandle handle) {
  if (g_handles == nullptr || handle >= g_handles->size() || !(*g_handles)[handle]) return nullptr;
  return &*(*g_handles)[handle];
}

// Whether a read through the handle now must go past the client's cache.
inline bool ReadsPastCache(const OpenHandle& open) { return open.PastCache && open.LocksHeld > 0; }

// What the handle wrote, on to the server before it lets go of a lock (or of the file): 0, or
// the DOS code of a send that failed, after which the data may never reach the server.
uint16_t SendBeforeRelease(OpenHandle& open, int fd);

// At the close: makes what the handle wrote durable, with a name that it or an earlier handle
// on the file made; 0, or the DOS code of a sync that failed, after which what was written
// may be lost in a power cut.
uint16_t CommitWritten(OpenHandle& open, int fd);

// Ends what the handle read ahead (the host's position plays no part: reads name theirs).
void EndReadAheadOf(OpenHandle& open);

// The reserved bit clear, an access of 0 to 2 and a sharing code of 0 to 64.
bool IsValidOpenMode(uint8_t openMode);

// The DOS read-only attribute: a file that no one may write. (Checked here as well as by the
// host, since the host lets a privileged user write such a file.)
bool IsReadOnly(const struct stat& info);

// The host lock request for a region of a lock or unlock through the handle: exclusive for a
// handle that may write, shared for one open for reading only.
struct flock RegionRequest(const OpenHandle& open, uint32_t offset, uint32_t length, bool lock);

}  // namespace korvel::platform
