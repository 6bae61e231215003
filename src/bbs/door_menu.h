// Whether a door counts at a security level: by name in DOORS.MNU, or for a door started
// through a menu batch file, by its key in that menu's file, which also gives its name.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::bbs {

// The file error screen's messages for a menu file ("DOORS.MNU") that cannot be opened, and
// one whose lock or read fails.
std::string MenuOpenError(std::string_view fileName);
std::string MenuReadError(std::string_view fileName);

// `why`, when given, gets what the lookup found: the decision's reason in a few words.
bool LookupMenuDoor(std::string& doorName, int16_t securityLevel, std::string_view nodePath,
                    std::string* why = nullptr);

}  // namespace korvel::bbs
