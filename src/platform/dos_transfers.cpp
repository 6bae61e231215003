/*
 * Keeps one changeable transfer table, copied on first use from the constant host table.
 */
#include "platform/dos_files.h"

namespace korvel::platform {

const DosTransfers& HostTransfers() {
  static constexpr DosTransfers kHost = {DosRead, DosWrite};
  return kHost;
}

DosTransfers& Transfers() {
  static DosTransfers transfers = HostTransfers();
  return transfers;
}

}  // namespace korvel::platform
