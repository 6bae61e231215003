/*
 * Puts two functions in place of the platform's transfers that refuse what the test picks and pass
 * the rest to the host. Both work on g_state, which exists only while a RefusedTransfers lives.
 */
#include "support/refused_transfers.h"

#include <cassert>

#include "platform/dos_error.h"

namespace korvel::test {
namespace {

RefusedTransfersState* g_state = nullptr;

// With 52 set, 104 bytes count and 128 do not.
bool Counted(const RefusedTransfersState& s, uint16_t count) {
  return s.OnlyOfSize == 0 || count % s.OnlyOfSize == 0;
}

uint16_t Read(platform::DosHandle handle, uint8_t* buffer, uint16_t count, uint16_t& done) {
  RefusedTransfersState& s = *g_state;
  // The number goes up only when the size counts and a RefuseRead is set, so without one Reads
  // stays 0.
  if (Counted(s, count) && s.RefuseRead && s.RefuseRead(++s.Reads)) {
    ++s.Refused;
    done = 0;
    return s.Code;
  }
  return platform::HostTransfers().Read(handle, buffer, count, done);
}

uint16_t Write(platform::DosHandle handle, const uint8_t* buffer, uint16_t count, uint16_t& done) {
  RefusedTransfersState& s = *g_state;
  if (Counted(s, count) && s.RefuseWrite && s.RefuseWrite(++s.Writes)) {
    ++s.Refused;
    done = 0;
    return s.Code;
  }
  return platform::HostTransfers().Write(handle, buffer, count, done);
}

}  // namespace

RefusedTransfers::RefusedTransfers() {
  assert(g_state == nullptr);
  g_state = new RefusedTransfersState();
  platform::Transfers() = platform::DosTransfers{Read, Write};
}

RefusedTransfers::~RefusedTransfers() {
  platform::Transfers() = platform::HostTransfers();
  delete g_state;
  g_state = nullptr;
}

RefusedTransfersState& RefusedTransfers::State() { return *g_state; }

}  // namespace korvel::test
