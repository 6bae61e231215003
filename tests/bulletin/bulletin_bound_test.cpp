// The bulletin pass on a door data file beyond the bound of a board's: refused before either
// bulletin is touched, or, when the file grows so during the pass, the bulletins finished
// with the records known before and the run ended on the data file's screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "bulletin/bulletin_fixture.h"
#include "platform/file_failure.h"
#include "support/file_size.h"
#include "support/refused_transfers.h"
#include "usage/door_data_bound.h"

namespace korvel::bulletin {
namespace {

using namespace expect;

constexpr uint64_t kBoundBytes = uint64_t{usage::kMostDoorRecords} * 52;

// The first record of a data file too large to read whole.
std::string FirstRecord(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes(52, '\0');
  file.read(bytes.data(), 52);
  return bytes;
}

TEST_F(BulletinPassTest, ADataFileBeyondTheBoundIsRefusedBeforeTheBulletins) {
  const uint64_t sizes[] = {kBoundBytes + 52, uint64_t{1} << 32, uint64_t{1} << 40};
  for (const uint64_t size : sizes) {
    SCOPED_TRACE(size);
    platform::ConsoleResetForTest();
    WriteData({AgedRecord("Gone", 20)});
    test::SetFileSize(dir_.At("KORVEL.DAT"), size);

    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(test::ScreenRow(9), "ERROR: Unable to open Door Data File");
    EXPECT_EQ(platform::LastFileFailure().HostPath, test::FullHostPath("KORVEL.DAT"));
    EXPECT_EQ(platform::LastFileFailure().Reason, usage::BeyondBoundReason());
    EXPECT_FALSE(std::filesystem::exists(dir_.At("DISPLAY/DOORS.BBS")));
    EXPECT_FALSE(std::filesystem::exists(dir_.At("DISPLAY/DOORS.ANS")));
    EXPECT_EQ(std::filesystem::file_size(dir_.At("KORVEL.DAT")), size);
    EXPECT_EQ(FirstRecord(dir_.At("KORVEL.DAT")), AgedRecord("Gone", 20)) << "not purged";
  }
}

TEST_F(BulletinPassTest, ADataFileThatGrowsBeyondTheBoundEndsTheListThere) {
  WriteData({AgedRecord("One", 0), AgedRecord("Two", 0), AgedRecord("Three", 0)});
  test::RefusedTransfers growing;
  growing.State().OnlyOfSize = 52;
  const std::string data = dir_.At("KORVEL.DAT");
  growing.State().RefuseRead = [&data](int n) {
    if (n == 1) test::SetFileSize(data, uint64_t{1} << 40);
    return false;
  };

  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(test::ScreenRow(9), "ERROR: Unable to open Door Data File");
  EXPECT_EQ(platform::LastFileFailure().HostPath, test::FullHostPath("KORVEL.DAT"));
  EXPECT_EQ(platform::LastFileFailure().Reason.rfind(usage::BeyondBoundReason(), 0), 0u);
  // Both bulletins whole, with the three records the pass knew of: one page.
  const std::vector<std::string> lines = Lines(AsciiBulletin());
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(RowName(lines[5]), "One");
  EXPECT_EQ(RowName(lines[6]), "Two");
  EXPECT_EQ(RowName(lines[7]), "Three");
  EXPECT_EQ(lines.back(), "@MORE@");
  ExpectAnsiShowsAscii();
}

}  // namespace
}  // namespace korvel::bulletin
