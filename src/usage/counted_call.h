// What a node keeps of the call it counted last, so that running the node again never counts
// a door line of that call twice: where the call starts in the caller log, a digest of the
// lines it had then, and how many of its door lines are done. The rule that tells from it
// whether the latest call is counted whole, in part or not yet is the one the run and the
// board check both follow.
//
// The record is a file of its own beside the node's configuration file, named from the
// configuration file's name so that each node has its own (CountedCallName). It is 48 bytes,
// little-endian, encoded byte by byte:
//
//   0   4  "KVCC"
//   4   2  version (1)
//   6   2  size (48)
//   8  12  the configuration file's name (its last component, upper case), zero-padded
//  20   8  the caller log line that holds the call's separator (0: the log has none)
//  28   8  the digest (64-bit FNV-1a) of the call's first `lines` lines, each followed by CR
//  36   2  lines: how many of the call's lines the digest covers
//  38   2  door lines done, in the order the log scan meets them
//  40   4  zero
//  44   4  32-bit FNV-1a of bytes 0 to 43
//
// Anything else (another size, magic, version or check value, another configuration file's
// name) is no record of this node: the run counts as if there were none.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bbs/caller_log.h"

namespace korvel::usage {

struct CountedCall {
  std::string ConfigName;  // at most 12 characters
  uint64_t CallStart = 0;
  uint64_t Digest = 0;
  uint16_t Lines = 0;
  uint16_t DoorLinesDone = 0;
};

inline constexpr std::size_t kCountedCallSize = 48;
using CountedCallBytes = std::array<uint8_t, kCountedCallSize>;

CountedCallBytes EncodeCountedCall(const CountedCall& call);
// Nothing for bytes that are not a record as above.
std::optional<CountedCall> DecodeCountedCall(std::string_view bytes);

// The record's name beside the configuration file `configFileName` (a DOS name): the
// configuration file's base name and then its extension, cut from the end of the base name
// to eight characters, with the extension ".CNT". So KORVEL.1 keeps KORVEL1.CNT, NODE.12 keeps
// NODE12.CNT and BOARDCFG.123 keeps BOARD123.CNT: configuration files whose names differ in
// the extension alone never share a record. Should the name come out as the configuration
// file's own (a configuration file named so), its last character before the dot becomes "~".
std::string CountedCallName(std::string_view configFileName);
// The name the record is written under before it is renamed over the record: ".CN$".
std::string CountedCallTempName(std::string_view configFileName);
// What the record keeps of the configuration file's name.
std::string ConfigNameOfRecord(std::string_view configFileName);

// The digest of entries 1 to `lines` of the call.
uint64_t CallDigest(const bbs::LogLineArray& logLines, int lines);

// The door lines of the call in the order the log scan meets them (a line that gives the end
// time of the door line before it is no door line of its own).
uint16_t CallDoorLines(const bbs::LogLineArray& logLines, int16_t logLineCount);

// The line of the call (from 1) that holds door line `doorLine` (from 1); 0 when the call has
// fewer door lines.
int CallLineOfDoorLine(const bbs::LogLineArray& logLines, int16_t logLineCount, uint16_t doorLine);

enum class CallProgress : uint8_t {
  NotYet,  // no record of this call: every door line is counted
  InPart,  // a run counted its first door lines and ended: the rest are counted
  Whole,   // every door line is done: nothing is counted again
};

struct CallCounted {
  CallProgress Progress = CallProgress::NotYet;
  uint16_t DoorLinesDone = 0;  // a run counts door lines from the next one on
  uint16_t DoorLines = 0;      // of the call
};

// The record is of the latest call when it names this configuration file, the separator is
// on the same log line, and the call's first lines are the ones it had. A call that has
// grown since (lines after those the digest covers) keeps its door lines done.
CallCounted DecideCallCounted(const std::optional<CountedCall>& record,
                              std::string_view configFileName, uint64_t callStart,
                              const bbs::LogLineArray& logLines, int16_t logLineCount);

// The record of the latest call with `doorLinesDone` done.
CountedCall RecordOfCall(std::string_view configFileName, uint64_t callStart,
                         const bbs::LogLineArray& logLines, int16_t logLineCount,
                         uint16_t doorLinesDone);

}  // namespace korvel::usage
