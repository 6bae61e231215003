// A file of the host replaced whole, for a page that another program (a web server) reads at
// any moment: the new bytes go to a file of their own in the same directory, are made durable,
// and that file is then renamed over the old one in one step. A reader that opens the file
// gets the old bytes or the new ones, never a part, and a failure before the rename leaves the
// old file as it was and no other file behind. Writers that replace the same file at the same
// moment each use a new file of their own: the last rename stands, a whole file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::platform {

// Replaces the file at the host path (the name as the host takes it, not a DOS name) with
// `bytes`; 0, or a DOS error code with the failure noted (file_failure.h) on the path, or on
// the directory where the directory is at fault. The new file is readable by everyone whom the
// process's file-creation mask lets read it (mode 644 under the usual mask). The directories on
// the way are entered as the opens enter them; a symbolic link in the file's own place is
// refused, as the rename would replace the link rather than the file it leads to.
uint16_t ReplaceFileWhole(const std::string& hostPath, std::string_view bytes);

// The reason noted for a symbolic link in the file's place.
constexpr const char* kReplacedLinkReason =
    "a symbolic link: the file is replaced whole by a rename, which would replace the link "
    "itself, so name the file it leads to";

}  // namespace korvel::platform
