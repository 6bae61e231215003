// Opening, creating, reading, writing and closing through DOS handles.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/process_setup.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Runs the DOS file calls on real files and checks the returned code, the handle or byte count
// handed back, and what is then on disk. The fixture lays out an ordinary file, a read-only one
// and several names that are no regular file; the tests reach them by DOS names in other
// spellings. Tables of failures run with sharing off and on, since both must give the same code.
// The two tests that lower a process limit do so in a child process, which keeps the limit away
// from the other tests.
constexpr uint8_t kReadDenyNone = kAccessRead | kShareDenyNone;
constexpr uint8_t kWriteDenyNone = kAccessWrite | kShareDenyNone;
constexpr uint8_t kReadWriteDenyNone = kAccessReadWrite | kShareDenyNone;

// Gives the permission bits as decimal text, so 0644 reads "420" and has to be compared with
// std::to_string(0644). An absent file gives "missing" and can't be mistaken for a mode.
std::string FileMode(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? std::to_string(info.st_mode & 0777) : "missing";
}

// The count is 16 bits wide, so a text of 65536 bytes or more would be cut down to its low 16
// bits.
uint16_t Write(DosHandle h, std::string_view text, uint16_t& done) {
  return DosWrite(h, reinterpret_cast<const uint8_t*>(text.data()),
                  static_cast<uint16_t>(text.size()), done);
}

// Returns just the bytes that arrived, so a short read is a shorter string. An empty result can
// mean the end of the file or a refusal; `code` tells them apart.
std::string Read(DosHandle h, uint16_t count, uint16_t* code = nullptr) {
  std::vector<uint8_t> buffer(count);
  uint16_t done = 0;
  uint16_t result = DosRead(h, buffer.data(), count, done);
  if (code) *code = result;
  return std::string(buffer.begin(), buffer.begin() + done);
}

class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir.At("Data/Korvel.Dat"), "0123456789");
    WriteFile(dir.At("ReadOnly.Dat"), "keep");
    // Root may write the file in spite of this mode, so under root the kAccessDenied rows rest on
    // the program's own check of the mode.
    chmod(dir.At("ReadOnly.Dat").c_str(), 0444);
    // Names that are no regular file: a FIFO with nobody at its other end (an open that waited
    // for one would never end), a device and a socket.
    mkfifo(dir.At("Pipe.Dat").c_str(), 0666);
    symlink("/dev/null", dir.At("Device.Dat").c_str());
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = dir.At("Socket.Dat");
    // The copy adds no terminator; the zeroed address and the byte held back supply it.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  void TearDown() override { close(socket_); }
  ScratchDir dir;
  int socket_ = -1;
};

TEST_F(DosFilesTest, OpenFailuresGiveDosCodes) {
  const struct {
    const char* Name;
    // The low three bits hold the access and bits 4 to 6 the sharing. So 3 and 7 name no access,
    // 0x50 and 0x70 name no sharing that DOS has, and 0x08 sets the bit in between. These rows use
    // an ordinary file, which leaves the mode as the only cause.
    uint8_t Mode;
    uint16_t Code;
  } cases[] = {
      {"DATA\\MISSING.DAT", kReadDenyNone, kFileNotFound},
      {"NODIR\\KORVEL.DAT", kReadDenyNone, kPathNotFound},
      {"DATA\\KORVEL.DAT\\X", kReadDenyNone, kPathNotFound},
      // No regular file, and nothing that a retry could change: no file, at once.
      {"DATA", kReadDenyNone, kFileNotFound},
      {"DATA", kReadWriteDenyNone, kFileNotFound},
      {"PIPE.DAT", kReadDenyNone, kFileNotFound},
      {"PIPE.DAT", kWriteDenyNone, kFileNotFound},
      {"PIPE.DAT", kReadWriteDenyNone, kFileNotFound},
      {"DEVICE.DAT", kReadDenyNone, kFileNotFound},
      {"DEVICE.DAT", kReadWriteDenyNone, kFileNotFound},
      {"SOCKET.DAT", kReadDenyNone, kFileNotFound},
      {"READONLY.DAT", kWriteDenyNone, kAccessDenied},
      {"READONLY.DAT", kReadWriteDenyNone, kAccessDenied},
      {"READONLY.DAT", kReadDenyNone, kDosOk},
      {"DATA\\KORVEL.DAT", 3, kInvalidAccess},
      {"DATA\\KORVEL.DAT", 7 | kShareDenyNone, kInvalidAccess},
      {"DATA\\KORVEL.DAT", 0x08 | kAccessRead, kInvalidAccess},
      {"DATA\\KORVEL.DAT", 0x50, kInvalidAccess},
      {"DATA\\KORVEL.DAT", 0x70 | kAccessReadWrite, kInvalidAccess},
  };
  for (bool shared : {false, true}) {
    for (const auto& c : cases) {
      // Starts as neither a result nor kNoHandle, so the check below proves that a failed open
      // overwrites it and leaves no stale handle behind.
      DosHandle h = 1234;
      EXPECT_EQ(DosOpen(c.Name, c.Mode, shared, h), c.Code)
          << c.Name << " mode " << int(c.Mode) << " shared " << shared;
      if (c.Code == kDosOk) {
        EXPECT_EQ(DosClose(h), kDosOk);
      } else {
        EXPECT_EQ(h, kNoHandle);
      }
    }
  }
}

TEST_F(DosFilesTest, ReadWriteSeekAndSize) {
  DosHandle h;
  ASSERT_EQ(DosOpen("data\\korvel.dat", kReadWriteDenyNone, true, h), kDosOk);
  // The handle is the host's descriptor number. Close-on-exec keeps a program started from this
  // process from inheriting the file.
  EXPECT_NE(fcntl(h, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(Read(h, 4), "0123");
  uint16_t done = 0;
  // Reads and writes share one position: after four bytes read, this replaces "45" and leaves the
  // position at 6.
  EXPECT_EQ(Write(h, "ab", done), kDosOk);
  EXPECT_EQ(done, 2);
  uint32_t size = 0;
  EXPECT_EQ(DosFileSize(h, size), kDosOk);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(Read(h, 100), "6789");  // the size query kept the position
  // Set to something other than kDosOk, so the check proves that a read at the end reports success
  // itself.
  uint16_t code = 1;
  EXPECT_EQ(Read(h, 100, &code), "");  // at the end
  EXPECT_EQ(code, kDosOk);

  EXPECT_EQ(DosSeek(h, 15), kDosOk);  // past the end: the write extends the file
  EXPECT_EQ(Write(h, "Z", done), kDosOk);
  EXPECT_EQ(DosSeek(h, 3), kDosOk);
  EXPECT_EQ(Read(h, 3), "3ab");
  EXPECT_EQ(DosClose(h), kDosOk);
  // The size was 10 and the write went to 15, so offsets 10 to 14 read as zeros and the total is
  // 16. The length is given because a plain literal would end at the first zero.
  EXPECT_EQ(ReadFile(dir.At("Data/Korvel.Dat")), std::string("0123ab6789\0\0\0\0\0Z", 16));
}

TEST_F(DosFilesTest, HandleKeepsItsAccess) {
  DosHandle reader, writer;
  ASSERT_EQ(DosOpen("DATA\\KORVEL.DAT", kReadDenyNone, false, reader), kDosOk);
  ASSERT_EQ(DosOpen("DATA\\KORVEL.DAT", kWriteDenyNone, false, writer), kDosOk);
  uint16_t done = 9, code = 0;
  EXPECT_EQ(Write(reader, "x", done), kAccessDenied);
  // Was 9 before the call: a refused transfer must clear the count, or a caller would believe in
  // bytes never moved.
  EXPECT_EQ(done, 0);
  EXPECT_EQ(Read(writer, 4, &code), "");
  EXPECT_EQ(code, kAccessDenied);
  EXPECT_EQ(Write(writer, "W", done), kDosOk);
  // Each handle has its own position: the refused write left the reader at 0, so it sees the "W"
  // that replaced "0", then "1".
  EXPECT_EQ(Read(reader, 2), "W1");
  EXPECT_EQ(DosClose(reader), kDosOk);
  EXPECT_EQ(DosClose(writer), kDosOk);
}

TEST_F(DosFilesTest, HandlesNotOpenHereAreInvalid) {
  DosHandle h;
  ASSERT_EQ(DosOpen("DATA\\KORVEL.DAT", kReadDenyNone, false, h), kDosOk);
  ASSERT_EQ(DosClose(h), kDosOk);
  // The host hands out the lowest free number, so this may well be the one DosClose just freed.
  // Whether a number is open on the host therefore can't decide whether it is a DOS handle.
  int hostFd = open(dir.At("Data/Korvel.Dat").c_str(), O_RDWR);  // an fd of the host's own
  ASSERT_GE(hostFd, 0);
  for (DosHandle bad : {h, DosHandle(0), DosHandle(2), static_cast<DosHandle>(hostFd), kNoHandle}) {
    uint8_t byte = 0;
    uint16_t done = 0;
    uint32_t size = 0;
    EXPECT_EQ(DosRead(bad, &byte, 1, done), kInvalidHandle) << bad;
    EXPECT_EQ(DosWrite(bad, &byte, 1, done), kInvalidHandle) << bad;
    EXPECT_EQ(DosSeek(bad, 0), kInvalidHandle) << bad;
    EXPECT_EQ(DosFileSize(bad, size), kInvalidHandle) << bad;
    EXPECT_EQ(DosLockRegion(bad, 0, 1), kInvalidHandle) << bad;
    EXPECT_EQ(DosUnlockRegion(bad, 0, 1), kInvalidHandle) << bad;
    // Closing 0 and 2 is left out: the loop makes no statement about closing the standard handles.
    if (bad != 0 && bad != 2) {
      EXPECT_EQ(DosClose(bad), kInvalidHandle) << bad;
    }
  }
  // The host's own fd was left alone.
  EXPECT_NE(fcntl(hostFd, F_GETFD), -1);
  close(hostFd);
}

TEST_F(DosFilesTest, CreateCutsTheFileFoundInAnyCase) {
  for (bool shared : {false, true}) {
    // Written anew for each pass, as the pass before leaves "new" in it.
    WriteFile(dir.At("Data/Report.Bbs"), "old text");
    DosHandle h;
    ASSERT_EQ(DosCreate("DATA\\REPORT.BBS", shared, h), kDosOk);
    EXPECT_EQ(ReadFile(dir.At("Data/Report.Bbs")), "");
    uint16_t done;
    EXPECT_EQ(Write(h, "new", done), kDosOk);
    EXPECT_EQ(DosSeek(h, 0), kDosOk);
    EXPECT_EQ(Read(h, 10), "new");  // open for reading and writing
    EXPECT_EQ(DosClose(h), kDosOk);
    EXPECT_EQ(ReadFile(dir.At("Data/Report.Bbs")), "new");
    // On a case-sensitive host a create that missed the existing spelling would leave a second
    // file under this name.
    EXPECT_EQ(FileMode(dir.At("Data/REPORT.BBS")), "missing");
  }
}

TEST_F(DosFilesTest, CreateMakesNewFilesAsNamed) {
  // Fixed here so the result doesn't hang on the caller's umask: 0666 less 022 gives 0644.
  mode_t previous = umask(022);
  DosHandle h;
  ASSERT_EQ(DosCreate("DATA\\New.Ans", true, h), kDosOk);
  EXPECT_EQ(DosClose(h), kDosOk);
  // The directory is matched as "Data", while the new last component keeps the spelling it was
  // given.
  ASSERT_EQ(DosCreateNew("data\\KORVEL.NEW", false, h), kDosOk);
  EXPECT_EQ(DosClose(h), kDosOk);
  umask(previous);
  EXPECT_EQ(FileMode(dir.At("Data/New.Ans")), std::to_string(0644));
  EXPECT_EQ(FileMode(dir.At("Data/KORVEL.NEW")), std::to_string(0644));
}

TEST_F(DosFilesTest, CreateFailuresLeaveTheFileAlone) {
  const struct {
    const char* Name;
    // Selects DosCreateNew over DosCreate. Even then a directory, FIFO, device or socket in the
    // way is kFileNotFound; kFileExists is for a regular file.
    bool MustBeNew;
    uint16_t Code;
  } cases[] = {
      {"READONLY.DAT", false, kAccessDenied},
      {"DATA", false, kFileNotFound},
      {"DATA", true, kFileNotFound},
      {"PIPE.DAT", false, kFileNotFound},
      {"PIPE.DAT", true, kFileNotFound},
      {"DEVICE.DAT", false, kFileNotFound},
      {"DEVICE.DAT", true, kFileNotFound},
      {"SOCKET.DAT", true, kFileNotFound},
      {"NODIR\\NEW.DAT", false, kPathNotFound},
      {"DATA\\KORVEL.DAT", true, kFileExists},
      {"data\\korvel.dat", true, kFileExists},
      {"NODIR\\NEW.DAT", true, kPathNotFound},
  };
  for (bool shared : {false, true}) {
    for (const auto& c : cases) {
      DosHandle h = 1;
      uint16_t code = c.MustBeNew ? DosCreateNew(c.Name, shared, h) : DosCreate(c.Name, shared, h);
      EXPECT_EQ(code, c.Code) << c.Name << " shared " << shared;
      EXPECT_EQ(h, kNoHandle);
    }
  }
  EXPECT_EQ(ReadFile(dir.At("ReadOnly.Dat")), "keep");
  EXPECT_EQ(ReadFile(dir.At("Data/Korvel.Dat")), "0123456789");
  struct stat info;
  // Shows that the FIFO is still there and wasn't replaced by a regular file of the same name.
  ASSERT_EQ(lstat(dir.At("Pipe.Dat").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A file size limit is a full disk to the program: the write stores what fits and says how
// much, and the process lives on (the host's signal for it would end the run mid-write).
TEST_F(DosFilesTest, WriteBeyondAFileSizeLimitStoresWhatFitsWithoutError) {
  test::ChildProcess child([](test::ChildProcess&) {
    // Has to come before the writes: by default SIGXFSZ ends a process that writes at its size
    // limit.
    ProcessSetUp();
    struct rlimit limit {
      4, 4
    };
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    DosHandle h;
    if (DosCreate("LIMITED.DAT", true, h) != kDosOk) return 11;
    uint16_t first = 99, second = 99;
    // Of ten bytes four fit, and the call still succeeds. The next write starts at the limit and
    // stores none, again without an error, so only the count tells the caller. Both counts start
    // at 99 to show that they are set.
    if (Write(h, "0123456789", first) != kDosOk || first != 4) return 12;
    if (Write(h, "6789", second) != kDosOk || second != 0) return 13;
    return DosClose(h) == kDosOk ? 0 : 14;
  });
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(ReadFile(dir.At("LIMITED.DAT")), "0123");
}

TEST_F(DosFilesTest, NoHandleLeftWhenTheProcessRunsOutOfDescriptors) {
  test::ChildProcess child([](test::ChildProcess&) {
    struct rlimit limit {
      16, 16
    };
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
    // The handles are kept open on purpose. With at most 16 descriptors, some already in use, an
    // open must fail before 32 tries; exit status 30 means none did, 20 that the failure had the
    // wrong code or left a handle.
    for (int i = 0; i < 32; ++i) {
      DosHandle h;
      uint16_t code = DosOpen("DATA\\KORVEL.DAT", kReadDenyNone, true, h);
      if (code != kDosOk) return code == kNoHandleLeft && h == kNoHandle ? 0 : 20;
    }
    return 30;
  });
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace korvel::platform
