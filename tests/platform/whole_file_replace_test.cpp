// A file replaced whole: the new bytes under the old name, nothing else left beside it, and a
// failure that leaves the old file as it was; several processes replacing it at the same
// moment each leave a whole file.
#include "platform/whole_file_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file_failure.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace korvel::platform {
namespace {

using test::ChildBodyCall;
using test::ChildProcess;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// The names a directory holds, sorted.
std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// A page of its own for each writer: large enough that a copy made in pieces could be seen
// half done, and different in every byte's neighbourhood.
std::string PageOf(const std::string& tag, std::size_t size) {
  std::string page;
  while (page.size() < size) page += "<p>" + tag + " " + std::to_string(page.size()) + "</p>\n";
  return page;
}

TEST(ReplaceFileWhole, WritesTheNewBytesUnderTheNameAndLeavesNothingElse) {
  ScratchDir dir;
  test::MakeDirs(dir.At("www"));
  const std::string page = dir.At("www/doors.html");
  for (const std::string& bytes :
       {PageOf("first", 300000), std::string("short"), std::string(), PageOf("last", 70000)}) {
    SCOPED_TRACE(bytes.size());
    ASSERT_EQ(ReplaceFileWhole(page, bytes), kDosOk) << LastFileFailure().Reason;
    EXPECT_EQ(ReadFile(page), bytes);
    EXPECT_EQ(Names(dir.At("www")), std::set<std::string>{"doors.html"});
  }
}

TEST(ReplaceFileWhole, AFailureKeepsTheOldFileAndNamesWhatIsAtFault) {
  ScratchDir dir;
  WriteFile(dir.At("www/doors.html"), "old page");
  test::MakeDirs(dir.At("www/taken.html"));
  const struct {
    const char* Path;
    uint16_t Code;
    const char* Named;   // in the failure's host path
    const char* Reason;  // in its reason; empty for the host's own words
  } cases[] = {
      {"nodir/doors.html", kPathNotFound, "nodir", ""},
      {"www/taken.html", kAccessDenied, "taken.html", kDirectoryNoFile},
      {"www/", kAccessDenied, "www", kDirectoryNoFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    ForgetFileFailure();
    EXPECT_EQ(ReplaceFileWhole(dir.At(c.Path), "new page"), c.Code);
    const FileFailure failure = LastFileFailure();
    EXPECT_NE(failure.HostPath.find(c.Named), std::string::npos) << failure.HostPath;
    EXPECT_NE(failure.Reason.find(c.Reason), std::string::npos) << failure.Reason;
    EXPECT_EQ(ReadFile(dir.At("www/doors.html")), "old page");
    EXPECT_EQ(Names(dir.At("www")), (std::set<std::string>{"doors.html", "taken.html"}));
    EXPECT_FALSE(std::filesystem::exists(dir.At("nodir")));
  }
}

// Replaces the page (args[0]) args[2] times with the page of the tag args[1]: 0 when every
// replace went through.
KORVEL_CHILD_BODY(ReplaceRepeatedly) {
  const std::string page = PageOf(args[1], 200000);
  self.Signal();
  self.WaitForRelease();
  for (int n = std::stoi(args[2]); n > 0; --n)
    if (ReplaceFileWhole(args[0], page) != kDosOk) return 1;
  return 0;
}

TEST(ReplaceFileWhole, WritersAtTheSameMomentEachLeaveAWholeFile) {
  ScratchDir dir;
  test::MakeDirs(dir.At("www"));
  const std::string page = dir.At("www/doors.html");
  const std::vector<std::string> tags{"node1", "node2", "node3"};
  std::vector<std::unique_ptr<ChildProcess>> writers;
  for (const std::string& tag : tags)
    writers.push_back(
        std::make_unique<ChildProcess>(ChildBodyCall{"ReplaceRepeatedly", {page, tag, "20"}}));
  for (auto& writer : writers) ASSERT_TRUE(writer->WaitForSignal());
  for (auto& writer : writers) writer->Release();
  for (auto& writer : writers) EXPECT_EQ(writer->Wait(), 0);
  const std::string left = ReadFile(page);
  bool whole = false;
  for (const std::string& tag : tags) whole = whole || left == PageOf(tag, 200000);
  EXPECT_TRUE(whole) << "a page of " << left.size() << " bytes that no writer wrote";
  EXPECT_EQ(Names(dir.At("www")), std::set<std::string>{"doors.html"});
}

}  // namespace
}  // namespace korvel::platform
