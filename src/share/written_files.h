// The files a run has written, in the order of their first write: a text file opened for
// writing (made or cut), a record file once a record of it is written. The run's summary
// names them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace korvel::share {

void NoteWritten(std::string_view dosName);
const std::vector<std::string>& FilesWritten();

}  // namespace korvel::share
