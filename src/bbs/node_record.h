// The node record in NODE.DAT under the node path, and the display directory it selects.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::bbs {

constexpr uint16_t kNodeRecordSize = 256;
constexpr uint16_t kNodeDisplayFlagOffset = 117;

// The word of the node record that chooses the display directory (the whole word counts).
uint16_t NodeDisplayFlag(const uint8_t* record);
// The display directory that the word chooses: 0 the main BBS path's, any other the node's.
std::string DisplayDirFor(std::string_view mainBbsPath, std::string_view nodePath, uint16_t flag);

// The file error screen's messages for a NODE.DAT that cannot be opened, and one whose record
// cannot be locked or read.
inline constexpr std::string_view kNodeOpenFailed = "ERROR Opening NODE.DAT!";
inline constexpr std::string_view kNodeReadFailed = "ERROR Reading NODE.DAT!";
// NodePath and "\NODE.DAT", cut to 255 characters.
std::string NodeRecordPath(std::string_view nodePath);

// MainBbsPath or NodePath followed by "\DISPLAY\"; ends the program on the file error screen
// when NODE.DAT cannot be opened or locked.
std::string ResolveDisplayDir(std::string_view mainBbsPath, std::string_view nodePath);

}  // namespace korvel::bbs
