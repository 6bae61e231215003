/*
 * Remembers whether the process had a standard output handle when NoteStandardOutput ran; before
 * that call the answer is true.
 */
#include <windows.h>

#include "platform/standard_output.h"

namespace korvel::platform {
namespace {

bool wasOpen = true;

}  // namespace

void NoteStandardOutput() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  wasOpen = output != nullptr && output != INVALID_HANDLE_VALUE;
}

bool StandardOutputWasOpen() { return wasOpen; }

}  // namespace korvel::platform
