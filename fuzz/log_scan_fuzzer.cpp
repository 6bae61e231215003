// One call's accounting over fuzzed board files: the caller log is read, its latest call
// scanned, each door looked up in DOORS.MNU or through its menu batch file, and the counted
// runs added to KORVEL.DAT. The input holds the log and, optionally, DOORS.MNU, MESSAGE.MNU
// and MAIN.MNU, separated by the byte 1Eh; a missing part keeps a small default.
//
// KORVEL.DAT starts with a door that the default menus count, a deleted slot and a door that
// only a menu batch file names, so the run updates, reuses and appends.
//
// Properties: the run never hits a runtime error or crashes (a menu file that is missing may
// end it on the file error screen), the latest call is at most 150 lines of at most 80
// characters without a separator, and KORVEL.DAT is whole records, one per door name, with
// no more new uses than the call has door lines and at least one minute per use.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/caller_log.h"
#include "fuzz_support.h"
#include "run/run_state.h"
#include "usage/door_record.h"
#include "usage/log_scan.h"

namespace {

constexpr const char* kLogDosName = "MAIN\\MWORK\\CALLERS.LOG";
constexpr const char* kDefaultDoors =
    "Doors\r\nA,CHESS,CHESS.BAT,20\r\nB,TRADE WARS,TW.BAT,60\r\nC,LORD,LORD.BAT, 10\r\n";
constexpr const char* kDefaultMessage = "Messages\r\n3,Offline Mail Door,20\r\n4,QWK,99\r\n";
constexpr const char* kDefaultMain = "Main\r\n7,Daily News,10\r\n";

std::string HistoryRecord(const std::string& name, uint16_t uses, uint16_t year, int32_t minutes) {
  korvel::usage::DoorUsageRecord record{};
  record.DoorName = name;
  record.Uses = uses;
  record.LastUsed = {year, korvel::fuzz::kTodayMonth, korvel::fuzz::kTodayDay, 1};
  record.TotalMinutes = minutes;
  const korvel::usage::DoorRecordBytes bytes = korvel::usage::EncodeDoorRecord(record);
  return std::string(bytes.begin(), bytes.end());
}

// CHESS (5 uses), a deleted slot, Daily News (2 uses).
const std::string kHistory = HistoryRecord("CHESS", 5, korvel::fuzz::kTodayYear, 50) +
                             HistoryRecord("<deleted>", 3, 1990, 30) +
                             HistoryRecord("Daily News", 2, korvel::fuzz::kTodayYear, 10);
constexpr std::size_t kHistoryUses = 7;

std::vector<std::string_view> SplitParts(std::string_view input) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = input.find('\x1e');
    parts.push_back(input.substr(0, at));
    if (at == std::string_view::npos) break;
    input.remove_prefix(at + 1);
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace korvel;
  fuzz::SetUpOnce();
  const std::vector<std::string_view> parts =
      SplitParts(std::string_view(reinterpret_cast<const char*>(data), size));
  auto part = [&](std::size_t i, const char* fallback) {
    return i < parts.size() ? parts[i] : std::string_view(fallback);
  };
  fuzz::WriteHostFile("MAIN/MWORK/CALLERS.LOG", parts[0]);
  fuzz::WriteHostFile("NODE/NWORK/DOORS.MNU", part(1, kDefaultDoors));
  fuzz::WriteHostFile("NODE/NWORK/MESSAGE.MNU", part(2, kDefaultMessage));
  fuzz::WriteHostFile("NODE/NWORK/MAIN.MNU", part(3, kDefaultMain));
  fuzz::WriteHostFile(usage::kDoorDataFileName, kHistory);

  run::RunState& run = run::State();
  run.NodePath = "NODE";
  run.SecurityLevel = 50;
  run.LogLineCount = 0;
  bool scanned = false;
  const std::optional<int> end = fuzz::RunProgramPart([&] {
    uint64_t callStart = 0;
    bbs::ReadCallerLog(kLogDosName, run.LogLines, run.LogLineCount, callStart);
    scanned = true;
    usage::ScanCallerLog(run.LogLines, run.LogLineCount, run.SecurityLevel, run.NodePath);
  });
  fuzz::Check(scanned, "reading a readable caller log ended the program");
  fuzz::Check(!end || *end == 1, "the scan ended with something other than a file error");

  fuzz::Check(run.LogLineCount >= 0 && run.LogLineCount <= run::kMaxLogLines, "line count");
  std::size_t doorLines = 0;
  for (int i = 1; i <= run.LogLineCount; ++i) {
    const std::string& line = run.LogLines[static_cast<std::size_t>(i)];
    fuzz::Check(line.size() <= 80, "a stored log line is longer than 80 characters");
    fuzz::Check(line.find(bbs::CallSeparator) == std::string::npos, "separator kept");
    if (i >= 2 && line.find(usage::DoorLineMarker) != std::string::npos) ++doorLines;
  }

  const std::string dat = fuzz::ReadHostFile(usage::kDoorDataFileName);
  fuzz::Check(dat.size() % usage::kDoorRecordSize == 0, "KORVEL.DAT is not whole records");
  std::set<std::string> names;
  std::size_t uses = 0;
  for (std::size_t at = 0; at < dat.size(); at += usage::kDoorRecordSize) {
    usage::DoorRecordBytes bytes{};
    dat.copy(reinterpret_cast<char*>(bytes.data()), bytes.size(), at);
    const usage::DoorUsageRecord record = usage::DecodeDoorRecord(bytes);
    fuzz::Check(bytes[0] <= 37, "a name length byte above 37 was written");
    if (record.DoorName == usage::kDeletedName) continue;
    fuzz::Check(names.insert(record.DoorName).second, "two records for one door");
    fuzz::Check(record.Uses >= 1 && record.TotalMinutes >= record.Uses, "a use of no time");
    fuzz::Check(record.LastUsed.Year == fuzz::kTodayYear &&
                    record.LastUsed.Month == fuzz::kTodayMonth &&
                    record.LastUsed.Day == fuzz::kTodayDay,
                "a use not dated today");
    uses += record.Uses;
  }
  fuzz::Check(uses >= kHistoryUses, "uses were lost");
  fuzz::Check(uses - kHistoryUses <= doorLines, "more uses recorded than the call has door lines");
  return 0;
}
