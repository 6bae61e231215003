// The board check of every line of every menu file a node's lookups can read, whether or not
// the latest call reaches it: DOORS.MNU, the menu files that the batch words MESS, FILE and SYS
// stand for, and every other menu file a batch door of the call names. Each finding is a
// warning on the file's line, in the words a run uses when its lookup meets that line.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "check/check_report.h"

namespace korvel::check {

// The menu files of NWORK under `nodePath` that are checked whatever the call: the door list,
// the menus of the batch words that a run maps, and every other file of NWORK whose name ends
// in ".MNU", which a batch word can name.
std::vector<std::string> BoardMenuFiles(const std::string& nodePath);

// Checks each of `menuFiles` (file names of NWORK under `nodePath`; each once, whatever its
// case) that is there.
// `levelsWarned` holds the lines ("DOORS.MNU line 8") whose level a door line's finding has
// warned of already, which are not warned of again.
void CheckMenuFiles(CheckReport& report, const std::string& nodePath,
                    const std::vector<std::string>& menuFiles,
                    const std::set<std::string>& levelsWarned);

}  // namespace korvel::check
