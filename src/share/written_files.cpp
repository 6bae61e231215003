/*
 * Keeps one list for the whole process of the names noted, each once by its exact text; the list
 * is never freed, so it outlasts static destruction.
 */
#include "share/written_files.h"

#include <algorithm>

namespace korvel::share {
namespace {

std::vector<std::string>& Written() {
  static auto* written = new std::vector<std::string>();
  return *written;
}

}  // namespace

void NoteWritten(std::string_view dosName) {
  std::vector<std::string>& written = Written();
  if (std::find(written.begin(), written.end(), dosName) == written.end())
    written.emplace_back(dosName);
}

const std::vector<std::string>& FilesWritten() { return Written(); }

}  // namespace korvel::share
