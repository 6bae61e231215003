#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/process_setup.h"

namespace korvel::platform {
namespace {

bool IsClosed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Fills a closed standard fd. The lowest free fd is the first closed one, since the ones
// below it are open (or filled just before); dup2 covers a host that says otherwise.
void FillWithNullDevice(int fd) {
  int opened = open("/dev/null", O_RDWR | O_NOCTTY);
  if (opened < 0) {
    // No null device (a bare chroot): an empty pipe with its write end closed gives the end
    // of input to readers; its read end closed makes writes fail (SIGPIPE is ignored below).
    int ends[2];
    if (pipe(ends) != 0) return;
    opened = fd == STDIN_FILENO ? ends[0] : ends[1];
    close(fd == STDIN_FILENO ? ends[1] : ends[0]);
  }
  if (opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
}

}  // namespace

void ProcessSetUp() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (IsClosed(fd)) FillWithNullDevice(fd);
  // A write beyond RLIMIT_FSIZE then fails with EFBIG, which the file services report as a
  // write that stored less than it was given; console output to a reader that has gone fails
  // with EPIPE and is dropped.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace korvel::platform
