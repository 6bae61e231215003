/*
 * Moves the node's record between its file and memory through DOS calls. Reading never ends the
 * run: whatever is wrong with the file becomes a warning without a record, and the caller then
 * counts the call from its start. Writing gives back the code of the first step that failed and
 * renames only after write and close have both succeeded, so a failure before the rename leaves
 * the old record in place.
 */
#include "usage/counted_call_file.h"

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_name.h"
#include "platform/file_failure.h"

namespace korvel::usage {
namespace {

constexpr uint8_t kReadMode = platform::kAccessRead | platform::kShareDenyNone;
// A record is 48 bytes; a longer file is read this far, to tell that it is no record.
constexpr uint16_t kReadLimit = 64;

}  // namespace

CountedCallRead ReadCountedCall(std::string_view configFileName) {
  CountedCallRead read;
  const std::string name = CountedCallName(configFileName);
  platform::DosHandle handle = platform::kNoHandle;
  const uint16_t opened = platform::DosOpen(name, kReadMode, false, handle);
  if (opened == platform::kFileNotFound || opened == platform::kPathNotFound) return read;
  if (opened != platform::kDosOk) {
    read.Warning = name + " cannot be opened (DOS error " + std::to_string(opened) +
                   "): the latest call is counted as a call not counted yet";
    return read;
  }
  uint8_t buffer[kReadLimit];
  uint16_t total = 0;
  uint16_t code = platform::kDosOk;
  // One read may bring less than was asked for, so reading goes on until one brings nothing,
  // fails, or the buffer is full. A proper record takes two rounds: 48 bytes, then 0.
  for (;;) {
    uint16_t done = 0;
    code =
        platform::DosRead(handle, buffer + total, static_cast<uint16_t>(kReadLimit - total), done);
    if (code != platform::kDosOk || done == 0) break;
    total = static_cast<uint16_t>(total + done);
    if (total == kReadLimit) break;
  }
  // Closed before the code is looked at, so that no return below leaves the handle open.
  platform::DosClose(handle);
  if (code != platform::kDosOk) {
    read.Warning = name + " cannot be read (DOS error " + std::to_string(code) +
                   "): the latest call is counted as a call not counted yet";
    return read;
  }
  read.Record = DecodeCountedCall(std::string_view(reinterpret_cast<const char*>(buffer), total));
  if (!read.Record)
    read.Warning = name +
                   " is damaged or no record of this node: it is not taken, and the latest "
                   "call is counted as a call not counted yet";
  else if (read.Record->ConfigName != ConfigNameOfRecord(configFileName))
    read.Warning = name + " is the record of the configuration file " + read.Record->ConfigName +
                   ", not of this one: it is not taken, and the latest call is counted as a "
                   "call not counted yet";
  // A record that decoded well but names another configuration file is dropped here, so a warning
  // and a record are never given together.
  if (!read.Warning.empty()) read.Record.reset();
  return read;
}

uint16_t WriteCountedCall(std::string_view configFileName, const CountedCall& call) {
  const std::string temp = CountedCallTempName(configFileName);
  const CountedCallBytes bytes = EncodeCountedCall(call);
  platform::DosHandle handle = platform::kNoHandle;
  if (uint16_t code = platform::DosCreate(temp, false, handle); code != platform::kDosOk)
    return code;
  uint16_t done = 0;
  uint16_t code =
      platform::DosWrite(handle, bytes.data(), static_cast<uint16_t>(bytes.size()), done);
  // A write can report success and still take fewer bytes. No DOS code tells of it, so the reason
  // is noted here and a general failure stands in for the code.
  if (code == platform::kDosOk && done != bytes.size()) {
    platform::NoteFileFailure(platform::HostPath(temp), "the disk is full");
    code = platform::kGeneralFailure;
  }
  // Closes after a failed write too, but the write's code is the one given back, as the earlier
  // cause.
  const uint16_t closed = platform::DosClose(handle);
  if (code != platform::kDosOk) return code;
  if (closed != platform::kDosOk) return closed;
  return platform::DosRenameReplacing(temp, CountedCallName(configFileName));
}

}  // namespace korvel::usage
