// Nodes that record door uses at the same moment, as real processes on one KORVEL.DAT.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/system_services.h"
#include "share/record_file.h"
#include "share/region_lock.h"
#include "share/shared_open.h"
#include "support/child_process.h"
#include "usage/door_data_file.h"
#include "usage/usage_fixture.h"

namespace korvel::usage {
namespace {

using test::Deleted;
using test::Door;
using test::kToday;

// ---- A slot freed behind the search and filled with the same door ----

// While this node searches for a new door, the bulletin pass purges a record it has already
// passed and another node puts the same door into that freed slot. Counted here by the SHARE
// check of the open and of each lock and unlock: the 5th is the unlock of record 1, right
// after it was read.
int g_shareChecks = 0;

bool FillSlotBehindTheSearch(uint8_t& status) {
  if (++g_shareChecks == 5) {
    share::RecordFile other{};
    share::AssignRecordFile(other, kDoorDataFileName);
    share::OpenRecordFile(other, kDoorRecordSize, false);
    share::SeekRecord(other, 1);
    const DoorRecordBytes bytes = EncodeDoorRecord(Door("NEWDOOR", 1, 7, kToday));
    share::WriteRecord(other, bytes.data());
    share::CloseRecordFile(other);
  }
  status = 0xFF;
  return true;
}

class DoorDataFileRaceTest : public test::UsageTest {};

TEST_F(DoorDataFileRaceTest, ANewDoorPutBehindTheSearchIsNotAddedTwice) {
  test::WriteDoorFile({Door("ALPHA"), Door("STALE"), Door("GAMMA")});
  g_shareChecks = 0;
  platform::Services().ShareCheck = FillSlotBehindTheSearch;
  RecordDoorUse("NEWDOOR", 5);
  test::ExpectDoorFile({Door("ALPHA"), Door("NEWDOOR", 2, 12, kToday), Door("GAMMA")});
}

// ---- The door's record changed between the search's shared read and the write ----

// The search reads the records under a shared lock and lets it go; the door's record is read
// again under the exclusive lock before it is written. Here another node writes record 2 (the
// door's) right after the search's shared read of the records.
DoorUsageRecord g_meanwhile{};
int g_recordReads = 0;

uint16_t ChangeAfterTheSearchsRead(platform::DosHandle handle, uint8_t* buffer, uint16_t count,
                                   uint16_t& done) {
  const uint16_t code = platform::HostTransfers().Read(handle, buffer, count, done);
  if (count % kDoorRecordSize == 0 && ++g_recordReads == 1) {
    share::RecordFile other{};
    share::AssignRecordFile(other, kDoorDataFileName);
    share::OpenRecordFile(other, kDoorRecordSize, false);
    share::SeekRecord(other, 2);
    const DoorRecordBytes bytes = EncodeDoorRecord(g_meanwhile);
    share::WriteRecord(other, bytes.data());
    share::CloseRecordFile(other);
  }
  return code;
}

TEST_F(DoorDataFileRaceTest, TheDoorsRecordIsReadAgainBeforeItIsWritten) {
  struct Case {
    const char* What;
    DoorUsageRecord Meanwhile;
    DoorUsageRecord After;
  } cases[] = {
      {"another use recorded", Door("CHESS", 4, 30), Door("CHESS", 5, 35, kToday)},
      {"purged by a bulletin pass", Door(kDeletedName, 3, 20), Door("CHESS", 1, 5, kToday)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    test::WriteDoorFile({Door("ALPHA"), Door("BETA"), Door("CHESS", 3, 20)});
    g_meanwhile = c.Meanwhile;
    g_recordReads = 0;
    platform::Transfers().Read = ChangeAfterTheSearchsRead;
    RecordDoorUse("CHESS", 5);
    platform::Transfers() = platform::HostTransfers();
    test::ExpectDoorFile({Door("ALPHA"), Door("BETA"), c.After});
  }
}

// ---- One other node that changes a record while this node waits for a lock ----

struct Interleaving {
  const char* What;
  std::vector<DoorUsageRecord> Before;
  uint32_t HeldRecord;  // the other node's lock, which this node's next lock meets
  uint32_t ChangedRecord;
  DoorUsageRecord Change;  // written there by the other node before it lets go
  std::vector<std::pair<uint32_t, DoorUsageRecord>> Expected;
  std::size_t ExpectedRecords;
};

// 60 records named D0 to D59, with deleted slots at the given places.
std::vector<DoorUsageRecord> SixtyDoors(std::set<uint32_t> deleted) {
  std::vector<DoorUsageRecord> doors;
  for (uint32_t i = 0; i < 60; ++i)
    doors.push_back(deleted.count(i) ? Deleted() : Door("D" + std::to_string(i)));
  return doors;
}

// The other node: holds a record's region, and once released writes a record and lets go.
// Args: the held record, the changed record, then the change's name, uses, minutes, year,
// month, day and day of the week.
KORVEL_CHILD_BODY(ChangeWhileHolding) {
  auto number = [&args](std::size_t i) { return static_cast<uint32_t>(std::stoul(args[i])); };
  const uint32_t held = number(0);
  DoorUsageRecord change =
      Door(args[2], static_cast<uint16_t>(number(3)), static_cast<int32_t>(number(4)),
           LastUsedDate{static_cast<uint16_t>(number(5)), static_cast<uint16_t>(number(6)),
                        static_cast<uint16_t>(number(7)), static_cast<uint16_t>(number(8))});
  share::RecordFile f{};
  if (!share::OpenSharedFile(f, kDoorDataFileName, kDoorRecordSize, 2, 64)) return 2;
  if (share::LockRegion(share::FileHandle(f), held, kDoorRecordSize) != 0) return 3;
  self.Signal();
  self.WaitForRelease();
  share::SeekRecord(f, number(1));
  if (!share::WriteRecord(f, EncodeDoorRecord(change).data())) return 4;
  share::UnlockRegion(share::FileHandle(f), held, kDoorRecordSize);
  share::CloseRecordFile(f);
  self.Signal();
  return 0;
}

test::ChildBodyCall ChangeWhileHoldingCall(const Interleaving& c) {
  const DoorUsageRecord& d = c.Change;
  return {"ChangeWhileHolding",
          {std::to_string(c.HeldRecord), std::to_string(c.ChangedRecord), d.DoorName,
           std::to_string(d.Uses), std::to_string(d.TotalMinutes), std::to_string(d.LastUsed.Year),
           std::to_string(d.LastUsed.Month), std::to_string(d.LastUsed.Day),
           std::to_string(d.LastUsed.DayOfWeek)}};
}

test::ChildProcess* g_otherNode = nullptr;

// The first retry wait of a blocked lock: the other node makes its change and lets go.
void LetTheOtherNodeMove(uint32_t) {
  if (g_otherNode == nullptr) return;
  g_otherNode->Release();
  g_otherNode->WaitForSignal();
  g_otherNode = nullptr;
}

class DoorDataFileInterleavingTest : public test::UsageTest {};

TEST_F(DoorDataFileInterleavingTest, ARecheckedPlaceThatWasTakenIsNotOverwritten) {
  const std::string x = "X";
  const Interleaving cases[] = {
      // Record 55's region (55 to 106) stops the search at record 4, after slot 1 was read.
      {"the same door was put in the chosen slot: it is updated",
       SixtyDoors({1}),
       55,
       1,
       Door(x, 1, 7, kToday),
       {{1, Door(x, 2, 12, kToday)}},
       60},
      {"another door took the chosen slot: the next deleted slot",
       SixtyDoors({1, 30}),
       55,
       1,
       Door("Y", 1, 7, kToday),
       {{1, Door("Y", 1, 7, kToday)}, {30, Door(x, 1, 5, kToday)}},
       60},
      {"another door took the only slot: the door goes to the end",
       SixtyDoors({1}),
       55,
       1,
       Door("Y", 1, 7, kToday),
       {{1, Door("Y", 1, 7, kToday)}, {60, Door(x, 1, 5, kToday)}},
       61},
      // Record 111's region meets only the end position's (60 to 111), after the search.
      {"the same door was appended at the chosen end: it is updated",
       SixtyDoors({}),
       111,
       60,
       Door(x, 1, 7, kToday),
       {{60, Door(x, 2, 12, kToday)}},
       61},
      {"another door was appended at the chosen end: the door goes after it",
       SixtyDoors({}),
       111,
       60,
       Door("Y", 1, 7, kToday),
       {{60, Door("Y", 1, 7, kToday)}, {61, Door(x, 1, 5, kToday)}},
       62},
  };
  for (const Interleaving& c : cases) {
    SCOPED_TRACE(c.What);
    test::WriteDoorFile(c.Before);
    test::ChildProcess node(ChangeWhileHoldingCall(c));
    ASSERT_TRUE(node.WaitForSignal());
    g_otherNode = &node;
    platform::Services().Delay = LetTheOtherNodeMove;

    RecordDoorUse(x, 5);

    EXPECT_EQ(g_otherNode, nullptr) << "the other node's lock was never met";
    g_otherNode = nullptr;
    EXPECT_EQ(node.Wait(), 0);
    const std::vector<DoorUsageRecord> after = test::ReadDoorFile();
    ASSERT_EQ(after.size(), c.ExpectedRecords);
    for (const auto& [at, door] : c.Expected) test::ExpectSameDoor(after[at], door);
    for (uint32_t i = 0; i < after.size(); ++i) {
      bool expected = false;
      for (const auto& [at, door] : c.Expected) expected = expected || at == i;
      if (!expected) test::ExpectSameDoor(after[i], c.Before[i]);
    }
  }
}

// ---- Many nodes at once ----

// A lock or open that another node holds is tried again after a short real wait, so the
// retries keep their meaning without a second's pause each.
void ShortRetryWait(uint32_t) { platform::HostServices().Delay(2); }

// A node's part, as a body: the fake clock, the short retry wait, then `uses` once released;
// the exit code 100 plus the program's when that ended the program.
template <typename Uses>
int NodeBody(test::ChildProcess& self, Uses uses) {
  test::FakeServicesInChild().KeyWaiting = true;
  platform::ConsoleResetForTest();
  platform::Services().Delay = ShortRetryWait;
  self.WaitForRelease();
  try {
    uses();
  } catch (const test::ProgramExit& exit) {
    return 100 + exit.Code;
  }
  return 0;
}

// Runs the body in `count` processes that start together, each with its node number (from 0)
// in front of `args`; each returns its exit code.
std::vector<int> RunNodes(int count, const std::string& body,
                          const std::vector<std::string>& args = {}) {
  std::vector<std::unique_ptr<test::ChildProcess>> nodes;
  for (int node = 0; node < count; ++node) {
    std::vector<std::string> nodeArgs = {std::to_string(node)};
    nodeArgs.insert(nodeArgs.end(), args.begin(), args.end());
    nodes.push_back(std::make_unique<test::ChildProcess>(test::ChildBodyCall{body, nodeArgs}));
  }
  for (auto& node : nodes) node->Release();
  std::vector<int> codes;
  for (auto& node : nodes) codes.push_back(node->Wait());
  return codes;
}

struct Tally {
  uint32_t Uses = 0;
  int32_t Minutes = 0;
};

constexpr int kNodes = 6;
constexpr int kCallsPerNode = 300;
const char* const kSharedDoors[] = {"CHESS", "TRADE WARS 2002", "LEGEND OF THE RED DRAGON"};

// Every other call is a door that all nodes use; the rest are doors of this node alone.
std::string DoorOfCall(int node, int call) {
  if (call % 2 == 0) return kSharedDoors[call / 2 % 3];
  return "NODE " + std::to_string(node) + " DOOR " + std::to_string(call / 2 % 3);
}

int16_t MinutesOfCall(int node, int call) { return static_cast<int16_t>(1 + (node + call) % 7); }

// Args: the node.
KORVEL_CHILD_BODY(RecordEveryCallOfANode) {
  const int node = std::stoi(args[0]);
  return NodeBody(self, [node] {
    for (int call = 0; call < kCallsPerNode; ++call)
      RecordDoorUse(DoorOfCall(node, call), MinutesOfCall(node, call));
  });
}

// Args: the node, 1 when both nodes use the same door.
KORVEL_CHILD_BODY(RecordOneUseOfANode) {
  const int node = std::stoi(args[0]);
  const bool sameDoor = args[1] == "1";
  return NodeBody(self, [node, sameDoor] {
    RecordDoorUse(sameDoor ? "CHESS" : (node == 0 ? "ALPHA" : "BETA"),
                  static_cast<int16_t>(node + 1));
  });
}

class DoorDataFileNodesTest : public test::UsageTest {};

TEST_F(DoorDataFileNodesTest, EveryUseOfEveryNodeIsCountedOnce) {
  const std::vector<DoorUsageRecord> before = {Deleted(), Door("OLD DOOR", 5, 50), Deleted(),
                                               Deleted(), Deleted()};
  test::WriteDoorFile(before);

  const std::vector<int> codes = RunNodes(kNodes, "RecordEveryCallOfANode");

  EXPECT_EQ(codes, std::vector<int>(kNodes, 0));
  std::map<std::string, Tally> expected;
  for (int node = 0; node < kNodes; ++node) {
    for (int call = 0; call < kCallsPerNode; ++call) {
      Tally& tally = expected[DoorOfCall(node, call)];
      ++tally.Uses;
      tally.Minutes += MinutesOfCall(node, call);
    }
  }
  const std::vector<DoorUsageRecord> after = test::ReadDoorFile();
  // 21 new doors: the four deleted slots, then 17 at the end.
  ASSERT_EQ(after.size(), before.size() + expected.size() - 4);
  EXPECT_EQ(test::DoorFileBytes().size() % kDoorRecordSize, 0u);
  test::ExpectSameDoor(after[1], before[1]);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i == 1) continue;
    const DoorUsageRecord& door = after[i];
    SCOPED_TRACE(door.DoorName);
    EXPECT_TRUE(seen.insert(door.DoorName).second) << "two records";
    ASSERT_EQ(expected.count(door.DoorName), 1u);
    EXPECT_EQ(door.Uses, expected[door.DoorName].Uses);
    EXPECT_EQ(door.TotalMinutes, expected[door.DoorName].Minutes);
  }
  EXPECT_EQ(seen.size(), expected.size());
}

TEST_F(DoorDataFileNodesTest, TwoNodesThatBothFindNoFileAreBothCounted) {
  for (int round = 0; round < 100; ++round) {
    const bool sameDoor = round % 2 == 0;
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove(kDoorDataFileName);

    const std::vector<int> codes = RunNodes(2, "RecordOneUseOfANode", {sameDoor ? "1" : "0"});

    EXPECT_EQ(codes, std::vector<int>(2, 0));
    std::vector<DoorUsageRecord> after = test::ReadDoorFile();
    if (sameDoor) {
      ASSERT_EQ(after.size(), 1u);
      test::ExpectSameDoor(after[0], Door("CHESS", 2, 3, kToday));
    } else {
      ASSERT_EQ(after.size(), 2u);
      if (after[0].DoorName == "BETA") std::swap(after[0], after[1]);
      test::ExpectSameDoor(after[0], Door("ALPHA", 1, 1, kToday));
      test::ExpectSameDoor(after[1], Door("BETA", 1, 2, kToday));
    }
  }
}

}  // namespace
}  // namespace korvel::usage
