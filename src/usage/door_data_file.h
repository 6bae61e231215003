// Adding one door use to KORVEL.DAT in the current directory.
#pragma once
#include <cstdint>
#include <string_view>

namespace korvel::usage {

// The file error screens of recording a use (the board check names them too).
inline constexpr std::string_view kDoorDataOpenFailed = "ERROR: Unable to open Door Data File";
inline constexpr std::string_view kDoorDataReadFailed = "ERROR: Reading Door Data File";
inline constexpr std::string_view kDoorDataCreateFailed = "ERROR: Unable to create Door Data File";
inline constexpr std::string_view kDoorDataWriteFailed = "ERROR: Unable to write to Door Data File";

void RecordDoorUse(std::string_view doorName, int16_t minutes);

}  // namespace korvel::usage
