// Rewrites the ASCII (.BBS) and ANSI (.ANS) door usage bulletins from KORVEL.DAT, ageing and
// purging the records as it goes.
#pragma once
#include <string>
#include <string_view>

namespace korvel::bulletin {

std::string PadSpaces(int n);
void WriteBulletins(std::string_view bulletinBase);

}  // namespace korvel::bulletin
