// Adding one door use to KORVEL.DAT in the current directory.
#pragma once
#include <cstdint>
#include <string_view>

namespace korvel::usage {

void RecordDoorUse(std::string_view doorName, int16_t minutes);

}  // namespace korvel::usage
