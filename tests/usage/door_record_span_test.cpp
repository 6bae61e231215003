// Spans of KORVEL.DAT records read under one shared lock: the lock meets exactly what the
// records' own locks would meet, and a transfer that another node's mandatory lock refuses is
// read record by record instead.
#include "usage/door_record_span.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "share/record_file.h"
#include "share/share_fixture.h"
#include "share/shared_open.h"
#include "support/refused_transfers.h"
#include "usage_fixture.h"

namespace korvel::usage {
namespace {

using test::Door;

std::vector<DoorUsageRecord> Doors(uint32_t count) {
  std::vector<DoorUsageRecord> doors;
  for (uint32_t i = 0; i < count; ++i) doors.push_back(Door("DOOR" + std::to_string(i), 1, 7));
  return doors;
}

std::vector<std::string> Names(const std::vector<DoorRecordBytes>& records) {
  std::vector<std::string> names;
  for (const DoorRecordBytes& bytes : records) names.push_back(DecodeDoorRecord(bytes).DoorName);
  return names;
}

std::vector<std::string> NamesOf(const std::vector<DoorUsageRecord>& doors) {
  std::vector<std::string> names;
  for (const DoorUsageRecord& door : doors) names.push_back(door.DoorName);
  return names;
}

class DoorRecordSpanTest : public test::UsageTest {
 protected:
  ~DoorRecordSpanTest() override {
    if (data_.IsOpen) share::CloseRecordFile(data_);
    share::IoResult();
  }

  share::RecordFile& Open() {
    EXPECT_TRUE(share::OpenSharedFile(data_, kDoorDataFileName, kDoorRecordSize,
                                      share::kAccessReadWrite, share::kShareDenyNone));
    return data_;
  }

  share::RecordFile data_{};
};

// Records 128 to 255 are read under the regions of all of them: bytes 128 to 306. Another
// node's exclusive lock of record 77 (bytes 77 to 128) or of record 306 keeps the read out for
// the minute of retries; one of record 307, or a reader's lock inside the span, does not.
TEST_F(DoorRecordSpanTest, ASpanReadMeetsTheLocksOfItsRecordsAndNoOthers) {
  const std::vector<DoorUsageRecord> doors = Doors(2 * kSpanRecords);
  test::WriteDoorFile(doors);
  const std::vector<std::string> names = NamesOf(doors);
  const std::vector<std::string> span(names.begin() + kSpanRecords, names.end());
  struct Case {
    const char* What;
    test::ChildBodyCall Holder;
    uint16_t Code;
  } cases[] = {
      {"a writer of record 77", test::HoldRegion(std::string(kDoorDataFileName), 77, 52), 33},
      {"a writer of record 306", test::HoldRegion(std::string(kDoorDataFileName), 306, 52), 33},
      {"a writer of record 307", test::HoldRegion(std::string(kDoorDataFileName), 307, 52), 0},
      {"a reader of record 200", test::HoldRegionShared(std::string(kDoorDataFileName), 200, 52),
       0},
  };
  share::RecordFile& f = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    test::ChildProcess holder(c.Holder);
    ASSERT_TRUE(test::Holds(holder));
    Fake().Delays.clear();
    std::vector<DoorRecordBytes> records;
    EXPECT_EQ(ReadDoorRecordSpan(f, kSpanRecords, kSpanRecords, records), c.Code);
    EXPECT_EQ(Fake().Delays.size(), c.Code == 0 ? 0u : 60u);
    if (c.Code == 0) {
      EXPECT_EQ(Names(records), span);
    }
    holder.Release();
    EXPECT_EQ(holder.Wait(), 0);
  }
}

// What one transfer of the span brings, and what a refusal of it leads to.
TEST_F(DoorRecordSpanTest, ASpanReadGivesTheWholeRecordsOrTheFailure) {
  struct Case {
    const char* What;
    uint32_t Records;
    uint32_t Trailing;      // bytes of a fragment after them
    uint16_t SpanRefusal;   // the code the span's transfer fails with, 0: it goes through
    int FailingRecordRead;  // a later transfer that fails with 162, 0: none
    uint16_t Code;
    uint32_t Read;  // whole records given
    int Transfers;
  } cases[] = {
      {"whole records", 3, 0, 0, 0, 0, 3, 1},
      {"a fragment at the end", 2, 26, 0, 0, 0, 2, 1},
      {"a transfer that fails", 3, 0, platform::kGeneralFailure, 0, platform::kGeneralFailure, 0,
       1},
      {"a mandatory lock's refusal: record by record", 3, 0, platform::kLockViolation, 0, 0, 3, 4},
      {"record by record up to a fragment", 2, 26, platform::kLockViolation, 0, 0, 2, 4},
      {"record by record, one read failing", 3, 0, platform::kLockViolation, 3,
       platform::kGeneralFailure, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    test::WriteDoorFile(Doors(c.Records), std::string(c.Trailing, 'x'));
    share::RecordFile& f = Open();
    test::RefusedTransfers refused;
    refused.State().RefuseRead = [&c, &refused](int n) {
      const bool spanRefused = n == 1 && c.SpanRefusal != 0;
      refused.State().Code = spanRefused ? c.SpanRefusal : platform::kGeneralFailure;
      return spanRefused || n == c.FailingRecordRead;
    };
    Fake().Delays.clear();
    std::vector<DoorRecordBytes> records;
    EXPECT_EQ(ReadDoorRecordSpan(f, 0, 3, records), c.Code);
    if (c.Code == 0) {
      EXPECT_EQ(Names(records), NamesOf(Doors(c.Read)));
    }
    EXPECT_EQ(refused.State().Reads, c.Transfers);
    EXPECT_TRUE(Fake().Delays.empty()) << "a refused span is not waited for";
    share::CloseRecordFile(f);
    share::IoResult();
  }
}

}  // namespace
}  // namespace korvel::usage
