// A menu file as the check reads it for one door line's lookup: reported the first time it is
// looked at, opened once for reading as a run opens it, and read under the run's lock where
// that is free, up to where the lookup stops.
#pragma once
#include <string>

#include "bbs/door_decision.h"
#include "check/check_call_state.h"
#include "share/text_file.h"

namespace korvel::check {

struct MenuReading {
  CallState& C;
  std::string FileName;
  share::TextFile File{};
  bool Open = false;
  bool Locked = false;
  bool Failed = false;
  std::string Hint;   // a line of DOORS.MNU that names the door with other cases or spaces
  int LinesSeen = 0;  // after the header

  bbs::MenuLineSource Start(const std::string& fileName, const std::string& doorName);
  void Failure(int lines);
  void Close();
};

}  // namespace korvel::check
