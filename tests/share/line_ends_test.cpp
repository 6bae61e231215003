// The map of line ends in a text buffer: every CR and Ctrl-Z of the bytes a fill brought, at
// the edges of the 16-byte steps and of the two 64-bit words, and nothing beyond the fill;
// found from any position, and taken one by one.
#include "share/line_ends.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korvel::share {
namespace {

// The answer of a byte-by-byte walk.
std::size_t Walk(const uint8_t* bytes, std::size_t count, std::size_t from) {
  for (std::size_t i = from; i < count; ++i)
    if (bytes[i] == 13 || bytes[i] == 26) return i;
  return kLineEndMapBytes;
}

TEST(LineEndsTest, EveryPositionFindsTheNextCrOrCtrlZAsAWalkWould) {
  struct Case {
    const char* Label;
    std::vector<std::size_t> Ends;  // positions of the marks
    std::size_t Count;              // bytes the fill brought
  };
  for (const Case& c :
       {Case{"none", {}, 128}, Case{"step edges", {0, 15, 16, 31, 47}, 128},
        Case{"word edges", {62, 63, 64, 65}, 128}, Case{"last byte", {127}, 128},
        Case{"dense", {1, 2, 3, 70, 71, 100}, 128}, Case{"a short fill", {5, 40, 90}, 60},
        Case{"a short fill ending on a mark", {59}, 60}, Case{"one byte", {0}, 1}}) {
    SCOPED_TRACE(c.Label);
    uint8_t bytes[kLineEndMapBytes];
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>('a' + i % 20);
    bool ctrlZ = false;
    for (std::size_t at : c.Ends) bytes[at] = (ctrlZ = !ctrlZ) ? 13 : 26;
    // Marks beyond the fill are stale bytes of an earlier one and must not count.
    for (std::size_t i = c.Count; i < sizeof bytes; i += 7) bytes[i] = 13;
    LineEndMap map{};
    MapLineEnds(bytes, c.Count, map);
    for (std::size_t from = 0; from < kLineEndMapBytes; ++from) {
      ASSERT_EQ(NextLineEnd(map, from), Walk(bytes, c.Count, from)) << "from " << from;
      // Taken one by one from there, the marks come as the walk finds them, then 128.
      LineEndMap marks = MarksFrom(map, from);
      for (std::size_t at = Walk(bytes, c.Count, from);; at = Walk(bytes, c.Count, at + 1)) {
        ASSERT_EQ(TakeFirstMark(marks), at) << "from " << from;
        if (at == kLineEndMapBytes) break;
      }
    }
  }
}

}  // namespace
}  // namespace korvel::share
