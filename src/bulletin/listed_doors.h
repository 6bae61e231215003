// Reading a bulletin back: how many doors a bulletin that a run wrote lists (rows of a door,
// not of a deleted slot), in either layout. For the board check, which warns before a run
// would rewrite a bulletin that lists doors from another door data file.
#pragma once
#include <cstdint>
#include <string_view>

namespace korvel::bulletin {

// The door rows in the text of an ASCII or ANSI bulletin (or its first part).
uint32_t ListedDoorCount(std::string_view bulletinText);

}  // namespace korvel::bulletin
