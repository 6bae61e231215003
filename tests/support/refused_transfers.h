// Record and text file transfers refused the way a host with mandatory region locks refuses
// them: while a RefusedTransfers lives, the reads (or writes) that it picks fail with 33 (lock
// violation) without moving a byte, as when another node holds the bytes locked, or with the
// Code set (162: the disk or the file server failed); every other transfer goes to the host.
// The destructor restores the host's transfers.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/dos_files.h"

namespace korvel::test {

struct RefusedTransfersState {
  // Asked before each transfer with the number of that kind of transfer so far (1 for the
  // first); true refuses it.
  std::function<bool(int)> RefuseRead;
  std::function<bool(int)> RefuseWrite;
  uint16_t Code = 33;  // what a refused transfer fails with
  // When not 0, only transfers of a multiple of this many bytes are counted and may be
  // refused (52: one or more records of KORVEL.DAT, and none of a text file's 128-byte fills).
  uint16_t OnlyOfSize = 0;
  int Reads = 0;
  int Writes = 0;
  int Refused = 0;
};

class RefusedTransfers {
 public:
  RefusedTransfers();
  ~RefusedTransfers();
  RefusedTransfers(const RefusedTransfers&) = delete;
  RefusedTransfers& operator=(const RefusedTransfers&) = delete;

  RefusedTransfersState& State();
};

}  // namespace korvel::test
