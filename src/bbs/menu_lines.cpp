#include "bbs/menu_lines.h"

#include "run/config_file.h"
#include "share/pstring.h"

namespace korvel::bbs {
namespace {

constexpr std::size_t kMenuPathCapacity = 80;
constexpr std::size_t kMenuWordCapacity = 8;
constexpr std::string_view kBatchMark = ".BAT";

// The text before the first occurrence of `mark`; empty when `mark` does not occur.
std::string_view Before(std::string_view text, std::string_view mark) {
  const std::size_t at = text.find(mark);
  return at == std::string_view::npos ? std::string_view() : text.substr(0, at);
}

// Drops the first `count` characters (all of them when the text is shorter).
std::string_view DropFront(std::string_view text, std::size_t count) {
  return text.substr(count < text.size() ? count : text.size());
}

// Menu levels compare as 16-bit signed values; text that is not wholly a number gives 0.
int16_t MenuLevel(std::string_view text) {
  return static_cast<int16_t>(static_cast<uint16_t>(run::StrToInt(text)));
}

struct MappedWord {
  std::string_view Word;
  std::string_view File;
};
// The menu words that stand for a file of another name.
constexpr MappedWord kMappedWords[] = {{"MESS", "MESSAGE"}, {"FILE", "FILES"}, {"SYS", "SYSOP"}};

// The menu file that a batch name's menu word stands for.
std::string MenuFileWord(std::string_view menuWord) {
  for (const MappedWord& mapped : kMappedWords)
    if (menuWord == mapped.Word) return std::string(mapped.File);
  return std::string(menuWord);
}

}  // namespace

DoorListLine ParseDoorListLine(std::string_view line) {
  std::string_view rest = DropFront(line, 2);
  const std::string_view name = Before(rest, ",");
  rest = DropFront(rest, rest.find(',') == std::string_view::npos ? 0 : name.size() + 1);
  const std::string_view skipped = Before(rest, ",");
  rest = DropFront(rest, rest.find(',') == std::string_view::npos ? 0 : skipped.size() + 1);
  return DoorListLine{std::string(name), MenuLevel(rest), std::string(rest)};
}

bool IsBatchDoor(std::string_view doorText) {
  return doorText.find(kBatchMark) != std::string_view::npos;
}

BatchDoor ParseBatchDoor(std::string_view doorText, std::string_view nodePath) {
  const std::string rest = Truncated(DropFront(doorText, nodePath.size() + 1), kMenuLineCapacity);
  // The menu word stands before the key, which stands right before ".BAT".
  const std::string_view beforeMark = Before(rest, kBatchMark);
  BatchDoor door{};
  door.MenuWord = Truncated(beforeMark.substr(0, beforeMark.empty() ? 0 : beforeMark.size() - 1),
                            kMenuWordCapacity);
  const std::string_view afterWord = DropFront(rest, door.MenuWord.size());
  door.Key = Truncated(Before(afterWord, kBatchMark), 1);
  door.Empty = afterWord.empty();
  door.FileName = MenuFileWord(door.MenuWord) + ".MNU";
  return door;
}

std::vector<std::string> MappedMenuFiles() {
  std::vector<std::string> files;
  for (const MappedWord& mapped : kMappedWords) files.push_back(MenuFileWord(mapped.Word) + ".MNU");
  return files;
}

std::string BatchDoorPath(std::string_view doorText) {
  const std::size_t slash = doorText.rfind('\\', doorText.find(kBatchMark));
  return slash == std::string_view::npos ? std::string() : std::string(doorText.substr(0, slash));
}

bool MenuLineHasKey(std::string_view line, std::string_view key) {
  return !line.empty() && !key.empty() && line[0] == key[0];
}

MenuLine ParseMenuLine(std::string_view line) {
  std::string_view entry = DropFront(line, 2);
  MenuLine menuLine{};
  menuLine.Description = std::string(Before(entry, ","));
  entry = DropFront(entry, menuLine.Description.size() + 1);
  menuLine.Level = MenuLevel(entry);
  menuLine.LevelText = std::string(entry);
  return menuLine;
}

bool IsPlainLevel(std::string_view levelText) {
  if (levelText.empty()) return false;
  for (char c : levelText)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string MenuPath(std::string_view nodePath, std::string_view fileName) {
  return Truncated(Truncated(nodePath) + "\\NWORK\\" + std::string(fileName), kMenuPathCapacity);
}

}  // namespace korvel::bbs
