/*
 * Takes and drops an exclusive lock on one reserved byte of the file, waiting for it no longer
 * than a fixed limit.
 */
#include "platform/linux/write_gate_linux.h"

#include <fcntl.h>

#include "platform/linux/lock_wait_linux.h"
#include "platform/linux/sharing_linux.h"

namespace korvel::platform {

int EnterWriteGate(int fd) {
  return WaitForHostLockOn(fd, OneByte(kWriteGateByte, F_WRLCK), DeadlineAfter(kWriteGateWaitMs),
                           true);
}

int LeaveWriteGate(int fd) { return SetOneByte(fd, kWriteGateByte, F_UNLCK); }

}  // namespace korvel::platform
