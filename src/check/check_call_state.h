// What the check of the latest call works with, from the caller log's reading to the last
// door line's decision.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bbs/caller_log.h"
#include "check/check_call.h"
#include "check/check_config.h"
#include "check/check_report.h"
#include "usage/counted_call.h"

namespace korvel::check {

// What the check of one call works with.
struct CallState {
  CheckReport& Report;
  const CheckedSettings& Settings;
  const std::function<void(const CountedUse&)>& Recording;
  bbs::LogLineArray Lines{};
  int16_t Count = 0;
  uint64_t UnreadLines = 0;
  bool LaterCall = false;
  bool LogUnread = false;  // a read of the log failed: the call is not known
  uint64_t UnreadDoorCount = 0;
  std::vector<std::pair<uint64_t, std::string>> UnreadDoors{};  // the first of them
  std::map<std::string, bool> MenusLookedAt{};  // by file name: whether it was reported
  // The menu lines ("DOORS.MNU line 8") whose level a door line's finding has warned of.
  std::set<std::string> LevelsWarned{};
  std::vector<CountedUse> Uses{};
  std::string ConfigName{};
  uint64_t CallStart = 0;
  usage::CallCounted Counted{};  // what this node has counted of the call already
};

std::string DoorLineTopic(int line);
// The last line of a call that a run reads, for the words of the lines past it.
std::string LastRead();

}  // namespace korvel::check
