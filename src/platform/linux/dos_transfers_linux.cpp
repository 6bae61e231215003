// The transfers on Linux: read (3Fh) and write (40h) at the program's file position, seek
// (42h) and the file's size. They sit together because they share the read-ahead under a
// region lock (read_ahead.h): every write and seek ends it, and every read is served from it
// first. Each host read or write names its offset, so the host's own file position never
// matters and a seek costs no call.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/file_failure.h"
#include "platform/linux/cache_coherence_linux.h"
#include "platform/linux/dos_error_linux.h"
#include "platform/linux/dos_files_linux.h"
#include "platform/linux/file_failure_linux.h"
#include "platform/linux/write_gate_linux.h"
#include "platform/read_ahead.h"

namespace korvel::platform {

namespace {

// Records a host error of a transfer through the handle and gives its DOS code.
uint16_t TransferFailed(const OpenHandle& open, int hostError) {
  NoteErrnoFailure(open.Path, hostError);
  return DosErrorFromErrno(hostError);
}

// A transfer that the handle's access does not allow.
uint16_t NotAllowed(const OpenHandle& open, const char* reason) {
  NoteFileFailure(open.Path, reason);
  return kAccessDenied;
}

// Reads up to `count` bytes at `offset`, until the count or the end of the file; `done` is
// what was read, also when a failure ends it. Past the client's cache while the handle holds
// a lock on a mount that needs it.
uint16_t HostRead(OpenHandle& open, int fd, uint64_t offset, uint8_t* buffer, uint32_t count,
                  uint32_t& done) {
  done = 0;
  const bool pastCache = ReadsPastCache(open);
  if (!pastCache) {
    if (int err = EndDirectReads(fd, open.Direct); err != 0) return TransferFailed(open, err);
  }
  while (done < count) {
    const off_t at = static_cast<off_t>(offset + done);
    ssize_t n = pastCache ? ReadPastCache(fd, buffer + done, count - done, at, open.Direct)
                          : pread(fd, buffer + done, count - done, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return TransferFailed(open, errno);
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
    // A read past the cache asks for whole blocks, so fewer bytes than asked for is where the
    // file ends (the kernel takes a short answer of a FUSE server to a direct read so as
    // well): asking again would only cost one more round trip to the server.
    if (pastCache && done < count) break;
  }
  return kDosOk;
}

// A read while the handle holds some region lock: served from what was read ahead, and where
// a lock covers the position beyond what is asked, from one larger host read. Outside the
// locks' bytes it reads as usual.
uint16_t ReadUnderLock(DosHandle handle, OpenHandle& open, uint8_t* buffer, uint16_t count,
                       uint16_t& done) {
  while (done < count) {
    const std::size_t taken = TakeReadAhead(open.Ahead, open.Position, buffer + done, count - done);
    if (taken > 0) {
      done = static_cast<uint16_t>(done + taken);
      open.Position += taken;
      continue;
    }
    const uint32_t want = count - done;
    const uint32_t span = ReadAheadSpan(open.Ahead, open.Position, want);
    uint32_t got = 0;
    if (span == 0) {
      uint16_t code = HostRead(open, handle, open.Position, buffer + done, want, got);
      done = static_cast<uint16_t>(done + got);
      open.Position += got;
      return code;
    }
    // The end of the file found before within the locked bytes is still where it was.
    if (open.Position >= open.KnownEnd) break;
    const uint64_t from = open.Position;
    uint16_t code = HostRead(open, handle, from, StartReadAhead(open.Ahead, from, span), span, got);
    ReadAheadFilled(open.Ahead, got);
    if (code != kDosOk) {
      EndReadAheadOf(open);
      return code;
    }
    // Fewer bytes than the locks cover from here: the file ends at them.
    if (got < span) open.KnownEnd = from + got;
    if (got == 0) break;  // the end of the file
  }
  return kDosOk;
}

// The rest of a read that what was read ahead did not serve whole.
[[gnu::noinline]] uint16_t ReadOnward(DosHandle handle, OpenHandle& open, uint8_t* buffer,
                                      uint16_t count, uint16_t& done) {
  if (!open.Ahead.Locks.empty() || open.Ahead.Held > 0)
    return ReadUnderLock(handle, open, buffer, count, done);
  uint32_t got = 0;
  uint16_t code = HostRead(open, handle, open.Position, buffer + done, count - done, got);
  done = static_cast<uint16_t>(done + got);
  open.Position += got;
  return code;
}

}  // namespace

void EndReadAheadOf(OpenHandle& open) {
  EndReadAhead(open.Ahead);
  open.KnownEnd = kNoKnownEnd;
}

uint16_t DosRead(DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  OpenHandle* open = FindHandle(handle);
  if (open == nullptr) return kInvalidHandle;
  if (open->Access == kAccessWrite) return NotAllowed(*open, kOpenForWritingOnly);
  // What was read ahead first: it serves the usual read under a lock whole, with one copy.
  const std::size_t taken = TakeReadAhead(open->Ahead, open->Position, buffer, count);
  done = static_cast<uint16_t>(taken);
  open->Position += taken;
  if (done == count) return kDosOk;
  return ReadOnward(handle, *open, buffer, count, done);
}

uint16_t DosWrite(DosHandle handle, const uint8_t* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  OpenHandle* open = FindHandle(handle);
  if (open == nullptr) return kInvalidHandle;
  if (open->Access == kAccessRead) return NotAllowed(*open, kOpenForReadingOnly);
  EndReadAheadOf(*open);
  if (int err = EndDirectReads(handle, open->Direct); err != 0) return TransferFailed(*open, err);
  if (open->GatedWrites) {
    if (int err = EnterWriteGate(handle); err != 0) {
      if (err != ETIMEDOUT) return TransferFailed(*open, err);
      NoteFileFailure(open->Path, kRegionLockedByAnotherProcess);
      return kLockViolation;
    }
  }
  open->Written = true;
  open->Unsynced = true;
  open->Changed = true;
  open->SizeFresh = false;
  uint16_t code = kDosOk;
  while (done < count) {
    ssize_t n =
        pwrite(handle, buffer + done, count - done, static_cast<off_t>(open->Position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk (or a file size limit) is no error to DOS: the write stores what fits
      // and says how much. The host's reason is kept for the caller that finds it short.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
        NoteErrnoFailure(open->Path, errno);
      } else {
        code = TransferFailed(*open, errno);
      }
      break;
    }
    if (n == 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  open->Position += done;
  if (open->GatedWrites) {
    // The data reaches the server before the next writer may start.
    const uint16_t sent = SendBeforeRelease(*open, handle);
    const int left = LeaveWriteGate(handle);
    if (code == kDosOk) code = sent;
    if (code == kDosOk && left != 0) code = TransferFailed(*open, left);
  }
  return code;
}

uint16_t DosSeek(DosHandle handle, uint32_t offset) {
  OpenHandle* open = FindHandle(handle);
  if (open == nullptr) return kInvalidHandle;
  EndReadAheadOf(*open);
  open->Position = offset;
  return kDosOk;
}

uint16_t DosFileSize(DosHandle handle, uint32_t& size) {
  size = 0;
  OpenHandle* open = FindHandle(handle);
  if (open == nullptr) return kInvalidHandle;
  if (open->SizeFresh) {
    open->SizeFresh = false;
    size = open->SizeAtOpen > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(open->SizeAtOpen);
    return kDosOk;
  }
  struct stat info;
  if (fstat(handle, &info) != 0) return TransferFailed(*open, errno);
  size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(info.st_size);
  return kDosOk;
}

}  // namespace korvel::platform
