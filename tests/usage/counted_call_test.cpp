/*
 * Checks the record that remembers how far a call's door lines were counted: its bytes, the file
 * names made for it, the count of door lines in a log, and the decision whether a record still
 * holds for a call. Sample feeds the byte tests and kCall the door line and decision tests, so a
 * change to either shifts the numbers expected there.
 */
#include "usage/counted_call.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvel::usage {
namespace {

// The bytes within each wide number differ, so a swapped byte order shows in the layout test.
CountedCall Sample() {
  CountedCall call;
  call.ConfigName = "KORVEL.1";
  call.CallStart = 0x0102030405060708ULL;
  call.Digest = 0x1122334455667788ULL;
  call.Lines = 0x0A0B;
  call.DoorLinesDone = 3;
  return call;
}

std::string Text(const CountedCallBytes& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(CountedCallRecord, IsLaidOutLittleEndianByteByByte) {
  const CountedCallBytes bytes = EncodeCountedCall(Sample());
  const std::string text = Text(bytes);
  EXPECT_EQ(text.substr(0, 4), "KVCC");
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[5], 0);
  EXPECT_EQ(bytes[6], 48);
  EXPECT_EQ(bytes[7], 0);
  // The name fills twelve bytes with zeros behind it; the explicit length keeps those zeros in the
  // expected text.
  EXPECT_EQ(text.substr(8, 12), std::string("KORVEL.1\0\0\0\0", 12));
  EXPECT_EQ(bytes[20], 0x08);
  EXPECT_EQ(bytes[27], 0x01);
  EXPECT_EQ(bytes[28], 0x88);
  EXPECT_EQ(bytes[35], 0x11);
  EXPECT_EQ(bytes[36], 0x0B);
  EXPECT_EQ(bytes[37], 0x0A);
  EXPECT_EQ(bytes[38], 3);
  EXPECT_EQ(bytes[39], 0);

  const std::optional<CountedCall> back = DecodeCountedCall(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ConfigName, "KORVEL.1");
  EXPECT_EQ(back->CallStart, Sample().CallStart);
  EXPECT_EQ(back->Digest, Sample().Digest);
  EXPECT_EQ(back->Lines, Sample().Lines);
  EXPECT_EQ(back->DoorLinesDone, 3);
}

// A record that a cut, a bad sector or another program left is not taken for the node's.
TEST(CountedCallRecord, AnythingButAWholeRecordIsNone) {
  const std::string whole = Text(EncodeCountedCall(Sample()));
  EXPECT_FALSE(DecodeCountedCall(""));
  EXPECT_FALSE(DecodeCountedCall(whole.substr(0, 47)));
  EXPECT_FALSE(DecodeCountedCall(whole + '\0'));
  EXPECT_FALSE(DecodeCountedCall(std::string(48, '\0')));
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::string changed = whole;
    // Flips one bit in each byte in turn, so no byte may go unchecked; in the name it turns K into
    // k, and that is refused too.
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    EXPECT_FALSE(DecodeCountedCall(changed)) << "byte " << at;
  }
}

TEST(CountedCallName, EachConfigurationFileHasItsOwnEightThreeName) {
  const struct {
    const char* Config;
    const char* Record;
    const char* Temp;
  } cases[] = {
      {"KORVEL.1", "KORVEL1.CNT", "KORVEL1.CN$"},
      {"korvel.2", "KORVEL2.CNT", "KORVEL2.CN$"},
      {"NODE.12", "NODE12.CNT", "NODE12.CN$"},
      {"BOARDCFG.123", "BOARD123.CNT", "BOARD123.CN$"},
      {"BOARDCFG.124", "BOARD124.CNT", "BOARD124.CN$"},
      {"KORVEL", "KORVEL.CNT", "KORVEL.CN$"},
      {"..\\KORVEL\\KORVEL.1", "..\\KORVEL\\KORVEL1.CNT", "..\\KORVEL\\KORVEL1.CN$"},
      {"C:KORVEL.3", "C:KORVEL3.CNT", "C:KORVEL3.CN$"},
      // A configuration file whose name the scheme gives back: never written over.
      {"KORVECNT.CNT", "KORVECN~.CNT", "KORVECN~.CN$"},
  };
  // The extension joins the base name, which is cut to keep eight characters in all: BOARDCFG and
  // 123 give BOARD123, so 123 and 124 stay apart. KORVECNT.CNT would give KORVE and CNT, its own
  // name again, so the last character becomes ~.
  for (const auto& c : cases) {
    EXPECT_EQ(CountedCallName(c.Config), c.Record) << c.Config;
    EXPECT_EQ(CountedCallTempName(c.Config), c.Temp) << c.Config;
  }
}

bbs::LogLineArray CallOf(const std::vector<std::string>& lines) {
  bbs::LogLineArray array;
  // Log lines are numbered from 1, so lines[0] goes to array[1].
  for (std::size_t i = 0; i < lines.size(); ++i) array[i + 1] = lines[i];
  return array;
}

const std::vector<std::string> kCall = {
    "Node 1 logon: ANNE at 10:00.",        "Security level 20 at 10:00.",
    "Executed door: CHESS at 10:02.",      "Returned from door at 10:14.",
    "Executed door: TRADE WARS at 10:16.", "Executed door: LORD at 10:30.",
    "Executed door: SOLAR at 10:40.",      "Returned from door at 10:50.",
};

TEST(CallDoorLines, CountsTheDoorLinesAsTheScanMeetsThem) {
  const bbs::LogLineArray call = CallOf(kCall);
  // The LORD line gives the end time of TRADE WARS and is no door line of its own.
  EXPECT_EQ(CallDoorLines(call, 8), 3);
  // Door lines are counted from 1 and give their place in the log; a fourth of three gives 0.
  EXPECT_EQ(CallLineOfDoorLine(call, 8, 1), 3);
  EXPECT_EQ(CallLineOfDoorLine(call, 8, 2), 5);
  EXPECT_EQ(CallLineOfDoorLine(call, 8, 3), 7);
  EXPECT_EQ(CallLineOfDoorLine(call, 8, 4), 0);
  EXPECT_EQ(CallDoorLines(call, 2), 0);
}

constexpr uint64_t kStart = 40;

TEST(DecideCallCounted, TheRecordCountsOnlyForTheCallItWasMadeOf) {
  const bbs::LogLineArray call = CallOf(kCall);
  // The defaults match the call decided on below, so a case that names another start or
  // configuration differs in that alone.
  auto record = [&](uint16_t done, int lines = 8, uint64_t start = kStart,
                    const char* config = "KORVEL.1") {
    return std::optional<CountedCall>(RecordOfCall(config, start, call, lines, done));
  };
  std::optional<CountedCall> changed = record(1);
  changed->Digest ^= 1;
  bbs::LogLineArray grown = CallOf(kCall);
  // The eight lines recorded stay as they were, so a record of 3 still holds and the new door line
  // makes it 3 of 4.
  grown[9] = "Executed door: CHESS at 11:00.";
  grown[10] = "Returned from door at 11:05.";

  const struct {
    const char* Label;
    std::optional<CountedCall> Record;
    const bbs::LogLineArray* Call;
    int16_t Lines;
    CallProgress Progress;
    uint16_t Done;
    uint16_t DoorLines;
  } cases[] = {
      {"no record", std::nullopt, &call, 8, CallProgress::NotYet, 0, 3},
      {"another node's record", record(3, 8, kStart, "KORVEL.2"), &call, 8, CallProgress::NotYet, 0,
       3},
      {"a call that starts elsewhere", record(3, 8, kStart + 12), &call, 8, CallProgress::NotYet, 0,
       3},
      {"other lines", changed, &call, 8, CallProgress::NotYet, 0, 3},
      {"a log cut short", record(3), &call, 6, CallProgress::NotYet, 0, 2},
      {"nothing done", record(0), &call, 8, CallProgress::NotYet, 0, 3},
      {"one door line done", record(1), &call, 8, CallProgress::InPart, 1, 3},
      {"two done", record(2), &call, 8, CallProgress::InPart, 2, 3},
      {"every door line done", record(3), &call, 8, CallProgress::Whole, 3, 3},
      {"a call grown by a door line", record(3), &grown, 10, CallProgress::InPart, 3, 4},
      {"a call of no door lines", record(0, 2), &call, 2, CallProgress::Whole, 0, 0},
  };
  // A record that does not hold gives NotYet with 0 done, yet the door lines are still counted
  // from the log: 2 when it is cut to 6 lines. With 0 done the progress is NotYet for 3 door lines
  // but Whole for none, as nothing is left to count.
  for (const auto& c : cases) {
    const CallCounted counted = DecideCallCounted(c.Record, "KORVEL.1", kStart, *c.Call, c.Lines);
    EXPECT_EQ(counted.Progress, c.Progress) << c.Label;
    EXPECT_EQ(counted.DoorLinesDone, c.Done) << c.Label;
    EXPECT_EQ(counted.DoorLines, c.DoorLines) << c.Label;
  }
}

}  // namespace
}  // namespace korvel::usage
