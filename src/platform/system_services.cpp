#include "platform/system_services.h"

namespace korvel::platform {

// The table in force starts as the host's own, whichever host that is.
SystemServices& Services() {
  static SystemServices services = HostServices();
  return services;
}

}  // namespace korvel::platform
