// The DOS file services the program stands on: find first, open, create, read, write, seek,
// close and byte-range locks, each answering with a DOS error code (0 for success).
//
// Sharing: an open or create that takes part in sharing (`shared` true) honours the DOS
// sharing rules against every other open of the same file that takes part, in this or any
// other process, and is refused with 5 (access denied) on a conflict. Opens that do not take
// part (the ordinary text file, every open while SHARE is not loaded) are plain host opens.
#pragma once
#include <cstdint>
#include <string_view>

namespace korvel::platform {

using DosHandle = uint16_t;
constexpr DosHandle kNoHandle = 0xFFFF;

// Open-mode byte: bits 0-2 the access, bits 4-6 the sharing code.
constexpr uint8_t kAccessRead = 0;
constexpr uint8_t kAccessWrite = 1;
constexpr uint8_t kAccessReadWrite = 2;
constexpr uint8_t kShareCompatibility = 0;
constexpr uint8_t kShareDenyReadWrite = 16;
constexpr uint8_t kShareDenyWrite = 32;
constexpr uint8_t kShareDenyRead = 48;
constexpr uint8_t kShareDenyNone = 64;

// Find first with attribute mask 0: true when a plain file (not hidden, not a directory)
// matches the name. "?" and "*" in the last component match case-insensitively.
bool FindFirstPlainFile(std::string_view dosName);

// 3Dh: open an existing file with an open-mode byte.
uint16_t DosOpen(std::string_view dosName, uint8_t openMode, bool shared, DosHandle& handle);

// 3Ch: create a file with the normal attribute, or cut an existing one to zero length. The
// handle is open for reading and writing in compatibility mode. When `shared`, the file is
// cut only after the sharing check has passed, so a file another open holds is never cut.
uint16_t DosCreate(std::string_view dosName, bool shared, DosHandle& handle);

// 5Bh: create a new file; fails with 80 when the file already exists. Otherwise as DosCreate.
uint16_t DosCreateNew(std::string_view dosName, bool shared, DosHandle& handle);

// 3Fh: read up to `count` bytes at the file position; `done` is the number read (0 at the end).
uint16_t DosRead(DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t& done);

// 40h: write `count` bytes at the file position; `done` is the number written.
uint16_t DosWrite(DosHandle handle, const uint8_t* buffer, uint16_t count, uint16_t& done);

// On a host whose region locks are mandatory (DOS with SHARE, Windows), a read or write into
// bytes that another handle holds locked is refused with 33 (lock violation); nothing is then
// transferred and the file position stays where it was.
//
// The transfers of record files and text files go through a replaceable table, so that an
// in-process test can refuse a transfer the way such a host does, or fail it as a broken
// disk or file server does, and the board check times each transfer through it; a run never
// changes the table.
struct DosTransfers {
  uint16_t (*Read)(DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t& done);
  uint16_t (*Write)(DosHandle handle, const uint8_t* buffer, uint16_t count, uint16_t& done);
};
// DosRead and DosWrite.
const DosTransfers& HostTransfers();
// The table in force; tests may assign to it and restore HostTransfers() afterwards.
DosTransfers& Transfers();

// 42h from the start: set the file position.
uint16_t DosSeek(DosHandle handle, uint32_t offset);

// The file's size in bytes (42h from the end, position restored).
uint16_t DosFileSize(DosHandle handle, uint32_t& size);

// 56h, replacing: gives the file `from` the name `to`, in one step that a power cut or a kill
// either did or did not make, and makes the new name durable before it returns 0. Unlike the
// DOS call it replaces a file already named `to`, as a record that is rewritten whole by
// writing a new file and renaming it over the old one needs. Every directory on the way is
// entered as the opens enter it (links only by the rules of the opens).
uint16_t DosRenameReplacing(std::string_view from, std::string_view to);

// 3Eh: close the handle; the host drops every lock and sharing claim of this open.
// What the handle wrote is on the disk before the close returns 0, with the name of a file
// the run made; a created or cut file that the handle did not write is made durable by the
// close of the next handle on it that writes. A sync that fails is reported as the close's
// failure, after closing all the same.
uint16_t DosClose(DosHandle handle);

// 5Ch 00h / 01h: lock or unlock a byte region (33 on a conflict, 6 for a handle not open, 162
// when the host failed otherwise: a lock that may be lost, never a conflict). On a mount whose
// locks leave the client's cache stale, the unlock and the close first send on what the handle
// wrote, and report a send that failed (after unlocking or closing all the same).
// On Linux a handle open for reading only takes a shared lock, which still excludes every
// writer; on Windows every handle takes an exclusive lock, as DOS does.
uint16_t DosLockRegion(DosHandle handle, uint32_t offset, uint32_t length);
uint16_t DosUnlockRegion(DosHandle handle, uint32_t offset, uint32_t length);

// A shared lock of a byte region, this program's own service (DOS has none): any number of
// handles may hold shared locks over the same bytes at once, while an exclusive lock
// (DosLockRegion) over any of them is refused with 33, and refuses a shared one. It serves
// reads that change nothing; a handle never writes into bytes it holds shared (Windows
// refuses even the holder's own write there). Released with DosUnlockRegion; results as
// DosLockRegion's.
uint16_t DosLockRegionShared(DosHandle handle, uint32_t offset, uint32_t length);

}  // namespace korvel::platform
