// What every in-process fuzz target needs: the program's services replaced so that nothing
// waits, blocks or ends the process, a scratch directory as the current directory, and a way
// to run a piece of the program that may end "the program" and get its exit code back.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::fuzz {

// The date the fuzz targets run on (Monday, 3 July 1995).
constexpr int kTodayYear = 1995;
constexpr int kTodayMonth = 7;
constexpr int kTodayDay = 3;

// Once per process: replaces the services (no waits, a key always waiting, SHARE loaded, a
// fixed date, the program's end thrown back), points the console at an in-memory model,
// sends standard output to /dev/null and makes a fresh scratch directory, which is the
// current directory while a part of the program runs (RunProgramPart) and nowhere else.
void SetUpOnce();

// Runs `body`. Returns the exit code when the program ended inside it (an error screen, a
// runtime error, the caller log's own ends), nothing when it returned. Every file that the
// body left open is closed afterwards, with its locks and sharing claims, as the host does
// when a real run ends, and no I/O result stays pending.
std::optional<int> RunProgramPart(const std::function<void()>& body);

// Host files below the scratch directory ("NODE/NWORK/DOORS.MNU"); directories are made.
void WriteHostFile(const std::string& relative, std::string_view bytes);
std::string ReadHostFile(const std::string& relative);
void RemoveHostFile(const std::string& relative);

// Aborts with a message, so the fuzzer keeps the input: for a broken property.
[[noreturn]] void Fail(const char* what);
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

}  // namespace korvel::fuzz
