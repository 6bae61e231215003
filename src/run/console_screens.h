// What the program shows: the centring writes of the banner, the beep, the countdown and the
// three screens that end the program with exit code 1.
#pragma once
#include <cstdint>
#include <string_view>

namespace korvel::run {

void CenterWrite(uint8_t row, std::string_view text);
void CenterWriteLn(uint8_t row, std::string_view text);
void Beep();
void WaitForKeyOrTimeout();

[[noreturn]] void ShowUsage();
[[noreturn]] void ShowConfigError(std::string_view message);
[[noreturn]] void ShowFileError(std::string_view message);

}  // namespace korvel::run
