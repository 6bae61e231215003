// Find first (4Eh) with attribute mask 0 on Linux: whether a plain file matches a DOS name,
// with "?" and "*" in its last component. It stands apart from the opens: it opens nothing,
// only looks at directory entries, and a dot name counts as hidden here.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/dos_files.h"
#include "platform/dos_name.h"
#include "platform/linux/dos_name_linux.h"

namespace korvel::platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasWildcard(std::string_view name) {
  return name.find_first_of("?*") != std::string_view::npos;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// "?" matches any one character, "*" any run of characters, everything else itself ignoring
// ASCII case.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool IsPlainFile(const std::string& hostPath) {
  struct stat info;
  return stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The host path of a DOS name that names a plain file, looked up with one lstat where the
// name exists as written (only a link needs the stat of what it points to); otherwise found
// as HostPath finds it.
bool NamesPlainFile(std::string_view dosName, std::string& path) {
  path = SpelledHostPath(dosName);
  struct stat info;
  if (lstat(path.c_str(), &info) == 0)
    return S_ISREG(info.st_mode) || (S_ISLNK(info.st_mode) && IsPlainFile(path));
  if (errno != ENOENT) return false;  // HostPath would keep this spelling too
  path = HostPathOfMissing(dosName);
  return IsPlainFile(path);
}

}  // namespace

bool FindFirstPlainFile(std::string_view dosName) {
  if (size_t zero = dosName.find('\0'); zero != std::string_view::npos)
    dosName = dosName.substr(0, zero);
  size_t cut = dosName.size();
  while (cut > 0 && !IsSeparator(dosName[cut - 1])) --cut;
  std::string_view last = dosName.substr(cut);
  // An entry whose name starts with a dot is hidden on this host.
  if (last.empty() || last.front() == '.') return false;

  if (!HasWildcard(last)) {
    std::string path;
    if (!NamesPlainFile(dosName, path)) return false;
    size_t slash = path.rfind('/');
    std::string_view found = slash == std::string::npos ? std::string_view(path)
                                                        : std::string_view(path).substr(slash + 1);
    return !found.empty() && found.front() != '.';
  }

  std::string directory = cut == 0 ? std::string() : HostPath(dosName.substr(0, cut));
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (!found) {
    dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    std::string_view name(entry->d_name);
    if (name.empty() || name.front() == '.' || !MatchesPattern(last, name)) continue;
    found = IsPlainFile(JoinHostPath(directory, name));
  }
  closedir(dir);
  return found;
}

}  // namespace korvel::platform
