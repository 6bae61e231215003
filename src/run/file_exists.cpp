#include "run/file_exists.h"

#include "platform/dos_files.h"
#include "share/pstring.h"

namespace korvel::run {

bool FileExists(std::string_view name) { return platform::FindFirstPlainFile(Cut(name)); }

}  // namespace korvel::run
