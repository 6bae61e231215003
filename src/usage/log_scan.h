// The log scan: finds the door runs of the latest call, shows the counted ones and records them.
#pragma once
#include <cstdint>
#include <string_view>

#include "bbs/caller_log.h"

namespace korvel::usage {

inline constexpr std::string_view DoorLineMarker = "Executed door:";

// Minutes from start to end (HH:MM each), 0 to 1439, wrapping past midnight.
int16_t MinutesBetween(std::string_view start, std::string_view end);
void ScanCallerLog(const bbs::LogLineArray& logLines, int16_t logLineCount);

}  // namespace korvel::usage
