/*
 * Remembers whether descriptor 1 was open, which must be noted before ProcessSetUp fills a closed
 * one.
 */
#include <fcntl.h>

#include <cerrno>

#include "platform/standard_output.h"

namespace korvel::platform {
namespace {

bool wasOpen = true;

}  // namespace

// Only EBADF counts as closed.
void NoteStandardOutput() { wasOpen = !(fcntl(1, F_GETFD) == -1 && errno == EBADF); }

bool StandardOutputWasOpen() { return wasOpen; }

}  // namespace korvel::platform
