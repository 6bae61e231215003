/*
 * Gathers the names of a node's menu files and goes through each file line by line, adding
 * warnings but never stopping the run. Every menu is read twice: as text lines, which end at a
 * Ctrl-Z, and as raw bytes, which show what stands behind it. A MenuCheck made for each file then
 * takes the header, the door lines and the Ctrl-Z finding in turn. DOORS.MNU is parsed as a door
 * list, any other menu as a batch menu with keys.
 */
#include "check/check_menus.h"

#include <algorithm>
#include <map>

#include "bbs/line_warnings.h"
#include "bbs/menu_lines.h"
#include "check/check_door_words.h"
#include "check/check_files.h"
#include "check/check_text_reads.h"
#include "platform/dos_error.h"
#include "platform/file_probe.h"
#include "platform/host_call_watch.h"
#include "run/config_file.h"
#include "share/io_result.h"
#include "share/pstring.h"
#include "share/text_file.h"

namespace korvel::check {
namespace {

constexpr std::string_view kDoorList = "DOORS.MNU";

// Folds only a to z; other bytes stay as they are, whatever the locale.
std::string Upper(std::string text) {
  for (char& ch : text)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  return text;
}
constexpr char kCtrlZ = 26;
// More than any menu holds; a menu is read up to here.
constexpr std::size_t kMostMenuBytes = std::size_t{1} << 20;

// A menu's lines as a run's lookup reads them (a CR ends a line, 80 characters kept, a Ctrl-Z
// ends the text); empty when it cannot be read whole.
bool ReadMenuLines(const std::string& fileName, const std::string& path,
                   std::vector<std::string>& lines) {
  share::TextFile menu{};
  if (OpenBoardText(menu, fileName, path) != platform::kDosOk) return false;
  const bool locked = TryReadLock(menu);
  bool failed = false;
  // The result is asked for after the end test and again after each read, as either can fail. A
  // line from a failed read may already be in `lines`, so the caller must not use them when this
  // returns false.
  for (;;) {
    const bool atEnd = share::AtEnd(menu);
    if (share::IoResult() != platform::kDosOk) failed = true;
    if (atEnd || failed) break;
    lines.push_back(share::ReadLine(menu, bbs::kMenuLineCapacity));
    if (share::IoResult() != platform::kDosOk) failed = true;
    if (failed) break;
  }
  if (locked) ReleaseReadLock(menu);
  CloseBoardText(menu);
  return !failed;
}

// The line a Ctrl-Z stands on (from 1) and the lines of text after it; none without one.
struct CtrlZAt {
  int Line = 0;
  uint64_t LinesAfter = 0;
};
CtrlZAt FindCtrlZ(std::string_view bytes) {
  CtrlZAt at;
  const std::size_t z = bytes.find(kCtrlZ);
  if (z == std::string_view::npos) return at;
  at.Line = 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + z, '\r'));
  bool text = false;
  // Goes one step past the end and takes a CR there, so that a last line without an ending is
  // counted too.
  for (std::size_t i = z + 1; i <= bytes.size(); ++i) {
    const char c = i < bytes.size() ? bytes[i] : '\r';
    if (c == '\r' || c == '\n') {
      if (text) ++at.LinesAfter;
      text = false;
    } else if (c != ' ' && c != '\t' && c != kCtrlZ) {
      text = true;
    }
  }
  return at;
}

// Lives for one menu file and borrows the report and the set of lines already warned of, which
// must outlive it.
struct MenuCheck {
  CheckReport& Report;
  std::string FileName;
  const std::set<std::string>& LevelsWarned;
  bool Listed;

  std::string Topic(int number) const { return FileName + " line " + std::to_string(number); }
  void Warn(int number, const std::string& text) const {
    Add(Report, Severity::Warning, Topic(number), text);
  }
  void Level(int number, const std::string& levelText, int16_t level) const {
    if (bbs::IsPlainLevel(levelText) || LevelsWarned.contains(Topic(number))) return;
    Warn(number, bbs::LevelNotNumberWords(levelText, level, Quoted) +
                     ": the board and korvel compare that with the security level, so a door "
                     "here counts or not by it");
  }
  void Header(const std::string& header) const;
  void Lines(const std::vector<std::string>& lines) const;
};

void MenuCheck::Header(const std::string& header) const {
  if (run::StartsWithByteOrderMark(header))
    Warn(1, run::ByteOrderMarkWords() + ": the menu's header reads " + Quoted(header));
  const std::string words = bbs::MenuLineWords(1, header, Listed, Quoted);
  if (words.empty()) return;
  // Only a CR ends a line, so in a file with bare LFs the first line read runs on over the LFs and
  // still contains them.
  Warn(1, header.find('\n') != std::string::npos
              ? words +
                    ": where the menu's lines all end with bare LFs, it reads as its header "
                    "alone and no door line is read"
              : words);
}

void MenuCheck::Lines(const std::vector<std::string>& lines) const {
  std::map<std::string, int> keys;  // a batch menu's keys, by the line that gives each first
  std::map<std::string, std::pair<int, std::string>> names;  // DOORS.MNU's, folded
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    const std::string& line = lines[i];
    const std::string words = bbs::MenuLineWords(number, line, Listed, Quoted);
    if (!words.empty()) Warn(number, words);
    // Comes after the general line warnings, which a blank line may still get, but before parsing,
    // so that blank lines are not compared as names or keys.
    if (Trimmed(line).empty()) continue;
    if (Listed) {
      const bbs::DoorListLine entry = bbs::ParseDoorListLine(line);
      Level(number, entry.LevelText, entry.Level);
      if (!entry.Name.empty() && Trimmed(entry.Name) != entry.Name)
        Warn(number, bbs::SpacedNameWords(entry.Name, Quoted));
      std::string folded = Trimmed(entry.Name);
      std::transform(folded.begin(), folded.end(), folded.begin(),
                     [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
      const auto [it, first] = names.emplace(folded, std::make_pair(number, entry.Name));
      if (!first && it->second.second != entry.Name)
        Warn(number,
             bbs::NameLikeAnotherWords(entry.Name, it->second.first, it->second.second, Quoted));
    } else {
      const bbs::MenuLine entry = bbs::ParseMenuLine(line);
      Level(number, entry.LevelText, entry.Level);
      // The key is the first character just as it stands, so "a" and "A" are different keys. The
      // line is not empty at this point.
      const std::string key = line.substr(0, 1);
      const auto [it, first] = keys.emplace(key, number);
      if (!first) Warn(number, bbs::KeyGivenBeforeWords(key, it->second, Quoted));
    }
  }
}

}  // namespace

std::vector<std::string> BoardMenuFiles(const std::string& nodePath) {
  std::vector<std::string> files{std::string(kDoorList)};
  for (const std::string& file : bbs::MappedMenuFiles()) files.push_back(file);
  const std::string nwork = Truncated(nodePath + "\\NWORK");
  platform::WatchedHostCall watch("NWORK\t" + nwork);
  for (const std::string& name : platform::NamesEndingIn(nwork, ".MNU")) {
    const std::string upper = Upper(name);
    // Host names are compared in upper case, so a "doors.mnu" found in the directory does not add
    // the door list a second time.
    if (std::find(files.begin(), files.end(), upper) == files.end()) files.push_back(upper);
  }
  return files;
}

void CheckMenuFiles(CheckReport& report, const std::string& nodePath,
                    const std::vector<std::string>& menuFiles,
                    const std::set<std::string>& levelsWarned) {
  std::set<std::string> done;
  for (const std::string& listed : menuFiles) {
    // The name as the board writes it; the host's spelling may be in any case.
    const std::string fileName = Upper(listed);
    if (!done.insert(fileName).second) continue;
    const std::string path = bbs::MenuPath(nodePath, fileName);
    {
      platform::WatchedHostCall watch(fileName + "\t" + path);
      // A name that is missing or no plain file is passed over without a report line, as is a menu
      // that cannot be read below.
      if (platform::ProbeEntry(path).Kind != platform::EntryKind::PlainFile) continue;
    }
    std::vector<std::string> lines;
    std::string bytes;
    if (!ReadMenuLines(fileName, path, lines) ||
        ReadFileForCheck(path, 0, kMostMenuBytes, bytes) != platform::kDosOk)
      continue;
    const MenuCheck check{report, fileName, levelsWarned, fileName == kDoorList};
    // Also guards the use of lines[0] further down.
    if (lines.empty()) {
      Add(report, Severity::Warning, fileName,
          "holds no line: a menu's first line is its header, and no door is found in it");
      continue;
    }
    check.Header(lines[0]);
    check.Lines(lines);
    const CtrlZAt ctrlZ = FindCtrlZ(bytes);
    // A Ctrl-Z with nothing but blank lines behind it hides no text and gives no warning.
    if (ctrlZ.LinesAfter > 0) check.Warn(ctrlZ.Line, bbs::AfterCtrlZWords(ctrlZ.LinesAfter));
  }
}

}  // namespace korvel::check
