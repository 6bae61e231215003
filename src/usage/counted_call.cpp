/*
 * Turns a call into the bytes of its record and back, names the record's file, and decides from a
 * record how much of the latest call is done. RecordOfCall and DecideCallCounted are two ends of
 * one comparison: both go through ConfigNameOfRecord and CallDigest, so if either began to give
 * other results, the records already on disk would stop matching and their calls would be counted
 * again. Reading and writing the file is left to the caller.
 */
#include "usage/counted_call.h"

#include <algorithm>

#include "usage/log_scan.h"

namespace korvel::usage {
namespace {

constexpr std::string_view kMagic = "KVCC";
constexpr uint16_t kVersion = 1;
constexpr std::size_t kConfigNameField = 12;
constexpr std::size_t kCheckedBytes = 44;

constexpr uint64_t kFnv64Basis = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnv64Prime = 0x100000001b3ULL;
constexpr uint32_t kFnv32Basis = 0x811c9dc5U;
constexpr uint32_t kFnv32Prime = 0x01000193U;

// Takes the hash so far, so that pieces can be chained: "ab" and then "c" gives the same as "abc"
// at once.
uint64_t Fnv64(uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= kFnv64Prime;
  }
  return hash;
}

uint32_t Fnv32(const uint8_t* bytes, std::size_t size) {
  uint32_t hash = kFnv32Basis;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= kFnv32Prime;
  }
  return hash;
}

// Shifts the value out byte by byte, so the layout does not depend on the host's byte order: 48 in
// two bytes is stored as 0x30, 0x00. A size above 8 would shift by 64 bits or more, which is
// undefined.
void Put(CountedCallBytes& bytes, std::size_t at, uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The caller sees to it that the bytes are there. Each char goes through uint8_t first: where char
// is signed, 0xFF would otherwise widen to all ones and spoil the higher bytes.
uint64_t Get(std::string_view bytes, std::size_t at, std::size_t size) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i)
    value |= uint64_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
  return value;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
  return upper;
}

struct SplitName {
  std::string Directory;  // with its separator
  std::string Leaf;
};

// The directory part keeps its separator, a drive's colon too, so the parts can be joined again as
// they are: "C:NODE.1" gives "C:" and "NODE.1".
SplitName Split(std::string_view name) {
  const std::size_t at = name.find_last_of("\\/:");
  if (at == std::string_view::npos) return {"", std::string(name)};
  return {std::string(name.substr(0, at + 1)), std::string(name.substr(at + 1))};
}

// The record's name before its extension.
std::string RecordStem(const std::string& leaf) {
  const std::string upper = Upper(leaf);
  const std::size_t dot = upper.find('.');
  // Without a dot, find gives npos and the minimum makes it 8.
  std::string base = upper.substr(0, std::min<std::size_t>(dot, 8));
  const std::string extension = dot == std::string::npos ? std::string() : upper.substr(dot + 1, 3);
  // The extension has at most 3 characters, so at least 5 of the base stay: for BOARDCFG.123 the
  // sum is 11 and the base is cut to BOARD.
  if (base.size() + extension.size() > 8) base.resize(8 - extension.size());
  std::string stem = base + extension;
  // NODESCNT.CNT is such a case: the base is cut to NODES, the stem becomes NODESCNT again, and
  // the record would be renamed over the configuration file itself. It becomes NODESCN~ instead.
  if (stem + ".CNT" == upper && !stem.empty()) stem.back() = '~';
  return stem;
}

}  // namespace

CountedCallBytes EncodeCountedCall(const CountedCall& call) {
  // Must start as zeros: the rest of the name field and bytes 40 to 43 are not written below, and
  // DecodeCountedCall refuses a record whose bytes 40 to 43 are not zero.
  CountedCallBytes bytes{};
  for (std::size_t i = 0; i < kMagic.size(); ++i) bytes[i] = static_cast<uint8_t>(kMagic[i]);
  Put(bytes, 4, kVersion, 2);
  Put(bytes, 6, kCountedCallSize, 2);
  for (std::size_t i = 0; i < kConfigNameField && i < call.ConfigName.size(); ++i)
    bytes[8 + i] = static_cast<uint8_t>(call.ConfigName[i]);
  Put(bytes, 20, call.CallStart, 8);
  Put(bytes, 28, call.Digest, 8);
  Put(bytes, 36, call.Lines, 2);
  Put(bytes, 38, call.DoorLinesDone, 2);
  // Comes last, since it is computed over what the lines above have put in place.
  Put(bytes, 44, Fnv32(bytes.data(), kCheckedBytes), 4);
  return bytes;
}

std::optional<CountedCall> DecodeCountedCall(std::string_view bytes) {
  // The size is tested first because Get checks no bounds; after it every offset up to 47 can be
  // read.
  if (bytes.size() != kCountedCallSize || bytes.substr(0, 4) != kMagic) return std::nullopt;
  if (Get(bytes, 4, 2) != kVersion || Get(bytes, 6, 2) != kCountedCallSize) return std::nullopt;
  if (Get(bytes, 40, 4) != 0) return std::nullopt;
  if (Get(bytes, 44, 4) != Fnv32(reinterpret_cast<const uint8_t*>(bytes.data()), kCheckedBytes))
    return std::nullopt;
  CountedCall call;
  const std::string_view name = bytes.substr(8, kConfigNameField);
  // A name of the full 12 characters has no zero after it: find then gives npos and the whole
  // field is taken.
  call.ConfigName = std::string(name.substr(0, name.find('\0')));
  call.CallStart = Get(bytes, 20, 8);
  call.Digest = Get(bytes, 28, 8);
  call.Lines = static_cast<uint16_t>(Get(bytes, 36, 2));
  call.DoorLinesDone = static_cast<uint16_t>(Get(bytes, 38, 2));
  return call;
}

std::string CountedCallName(std::string_view configFileName) {
  const SplitName split = Split(configFileName);
  return split.Directory + RecordStem(split.Leaf) + ".CNT";
}

std::string CountedCallTempName(std::string_view configFileName) {
  const SplitName split = Split(configFileName);
  return split.Directory + RecordStem(split.Leaf) + ".CN$";
}

// Cut to the field's length here too, so that a longer name still equals what comes back from its
// record.
std::string ConfigNameOfRecord(std::string_view configFileName) {
  return Upper(Split(configFileName).Leaf).substr(0, kConfigNameField);
}

// Entry 0 is left out. The CR after each line keeps "ab", "c" apart from "a", "bc", and the second
// test stops a number of lines larger than the array from reading past it.
uint64_t CallDigest(const bbs::LogLineArray& logLines, int lines) {
  uint64_t hash = kFnv64Basis;
  for (int i = 1; i <= lines && i < static_cast<int>(logLines.size()); ++i) {
    hash = Fnv64(hash, logLines[static_cast<std::size_t>(i)]);
    hash = Fnv64(hash, "\r");
  }
  return hash;
}

namespace {

// Walks the door lines as the log scan does: `each` is given the door line's number and its
// line of the call, and stops the walk by giving false. Gives the number of door lines seen.
template <typename Each>
uint16_t WalkDoorLines(const bbs::LogLineArray& logLines, int16_t logLineCount, Each each) {
  // The door line at which `each` gives false is counted as well.
  uint16_t doorLines = 0;
  for (const CallDoorLine& door : DoorLinesOfCall(logLines, logLineCount))
    if (!each(++doorLines, door.Line)) break;
  return doorLines;
}

}  // namespace

uint16_t CallDoorLines(const bbs::LogLineArray& logLines, int16_t logLineCount) {
  return WalkDoorLines(logLines, logLineCount, [](uint16_t, int) { return true; });
}

// Zero serves as "not found yet" during the walk, which works because the call's lines are
// numbered from 1.
int CallLineOfDoorLine(const bbs::LogLineArray& logLines, int16_t logLineCount, uint16_t doorLine) {
  int found = 0;
  WalkDoorLines(logLines, logLineCount, [&](uint16_t number, int line) {
    if (number == doorLine) found = line;
    return found == 0;
  });
  return found;
}

CallCounted DecideCallCounted(const std::optional<CountedCall>& record,
                              std::string_view configFileName, uint64_t callStart,
                              const bbs::LogLineArray& logLines, int16_t logLineCount) {
  CallCounted counted;
  counted.DoorLines = CallDoorLines(logLines, logLineCount);
  // The order matters: the record must be there before its fields are read, and a call now shorter
  // than the record's is turned down before any digest is made. The digest covers the record's
  // number of lines, not today's: a record made at 10 lines still matches when the call has 14.
  const bool sameCall = record && record->ConfigName == ConfigNameOfRecord(configFileName) &&
                        record->CallStart == callStart && record->Lines <= logLineCount &&
                        record->Digest == CallDigest(logLines, record->Lines);
  // A run that ended before it finished a door line has counted nothing of the call.
  if (!sameCall || (record->DoorLinesDone == 0 && counted.DoorLines > 0)) return counted;
  // Capped, so that no more door lines are done than the call has. Then 2 of 5 is in part and 5 of
  // 5 whole; a call without door lines, recorded with 0 done, is whole too, as 0 >= 0.
  counted.DoorLinesDone = std::min(record->DoorLinesDone, counted.DoorLines);
  counted.Progress =
      counted.DoorLinesDone >= counted.DoorLines ? CallProgress::Whole : CallProgress::InPart;
  return counted;
}

CountedCall RecordOfCall(std::string_view configFileName, uint64_t callStart,
                         const bbs::LogLineArray& logLines, int16_t logLineCount,
                         uint16_t doorLinesDone) {
  CountedCall call;
  call.ConfigName = ConfigNameOfRecord(configFileName);
  call.CallStart = callStart;
  // A negative count becomes 0; cast as it is, -1 would turn into 65535.
  call.Lines = static_cast<uint16_t>(std::max<int16_t>(logLineCount, 0));
  call.Digest = CallDigest(logLines, call.Lines);
  call.DoorLinesDone = doorLinesDone;
  return call;
}

}  // namespace korvel::usage
