// The CP437 box-drawing characters of the bulletins' frame.
#pragma once

namespace korvel::bulletin {

constexpr char kFrameVertical = '\xB3';
constexpr char kFrameHorizontal = '\xC4';
constexpr char kFrameTopLeft = '\xDA';
constexpr char kFrameTopRight = '\xBF';
constexpr char kFrameBottomLeft = '\xC0';
constexpr char kFrameBottomRight = '\xD9';
constexpr char kFrameTeeRight = '\xC3';  // the left edge of the column header row
constexpr char kFrameTeeLeft = '\xB4';   // its right edge

}  // namespace korvel::bulletin
