// Two names are one file when their stat gives one device and inode.
#include <sys/stat.h>

#include <string>

#include "platform/dos_name.h"
#include "platform/file_identity.h"

namespace korvel::platform {

bool NamesOneFile(std::string_view first, std::string_view second) {
  struct stat a, b;
  return stat(HostPath(first).c_str(), &a) == 0 && stat(HostPath(second).c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace korvel::platform
