// The write gate: a writer that waits for another process's hold of it and goes on once that
// is let go.
#include "platform/linux/write_gate_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/sharing_claims.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ChildProcess;
using test::ScratchDir;
using test::WriteFile;

long long NowMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

TEST(WriteGate, AWriterWaitsForAnotherProcessesHoldAndGetsItWhenLetGo) {
  ScratchDir dir;
  const std::string path = dir.At("KORVEL.DAT");
  WriteFile(path, std::string(104, '\0'));
  ChildProcess holder([&](ChildProcess& self) {
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0 || EnterWriteGate(fd) != 0) return 1;
    self.Signal();
    self.WaitForRelease();
    usleep(150 * 1000);
    return LeaveWriteGate(fd);
  });
  ASSERT_TRUE(holder.WaitForSignal());
  const int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // Only the gate's byte is held: the record regions and the sharing bytes around it are free.
  struct flock beside {};
  beside.l_type = F_WRLCK;
  beside.l_whence = SEEK_SET;
  beside.l_start = static_cast<off_t>(kSharingBase);
  beside.l_len = static_cast<off_t>(kWriteGateByte - kSharingBase);
  EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &beside), 0);
  beside.l_type = F_UNLCK;
  fcntl(fd, F_OFD_SETLK, &beside);

  holder.Release();
  const long long started = NowMs();
  EXPECT_EQ(EnterWriteGate(fd), 0);
  const long long waited = NowMs() - started;
  EXPECT_GE(waited, 100);  // it waited for the holder, which lets go 150 ms after the release
  EXPECT_EQ(LeaveWriteGate(fd), 0);
  EXPECT_EQ(holder.Wait(), 0);
  close(fd);
}

}  // namespace
}  // namespace korvel::platform
