// What the host must settle before the program touches any file: standard streams that the
// program's starter left closed, and signals whose default action would end a run in the
// middle of a write.
#pragma once

namespace korvel::platform {

// Once, first thing in main:
// - each of standard input, output and error that is closed is opened on the null device, so
//   that no board file ever takes its place (a screen dump would otherwise be written into a
//   data file, and a data file's bytes read as a key);
// - a write past a file size limit fails like a write to a full disk instead of ending the
//   process, and a write to a pipe whose reader has gone fails instead of ending the process.
void ProcessSetUp();

}  // namespace korvel::platform
