/*
 * Cuts the name, then leaves the answer to the platform's file search.
 */
#include "app/file_exists.h"

#include "platform/dos_files.h"
#include "share/pstring.h"

namespace korvel::app {

bool FileExists(std::string_view name) { return platform::FindFirstPlainFile(Cut(name)); }

}  // namespace korvel::app
