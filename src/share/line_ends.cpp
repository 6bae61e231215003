/*
 * Builds the bit map of line ends for one buffer fill. MapLineEnds overwrites both words and
 * MarkLineFeeds only adds bits, so MarkLineFeeds has to run second.
 */
#include "share/line_ends.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvel::share {
namespace {
constexpr uint8_t kLf = 10;
constexpr uint8_t kCr = 13;
constexpr uint8_t kCtrlZ = 26;

#if defined(__SSE2__)
// The bits of 16 bytes.
inline uint64_t Hits16(const uint8_t* bytes) {
  // An unaligned load, so the buffer may start at any address.
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kCr))),
                                    _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kCtrlZ))));
  return static_cast<uint32_t>(_mm_movemask_epi8(ends));
}

// The bits of 64 bytes.
inline uint64_t Hits64(const uint8_t* bytes) {
  // Byte 0 lands in bit 0; a CR at byte 20 is bit 4 of the second mask, shifted to bit 20.
  return Hits16(bytes) | Hits16(bytes + 16) << 16 | Hits16(bytes + 32) << 32 |
         Hits16(bytes + 48) << 48;
}
#endif

}  // namespace

void MapLineEnds(const uint8_t* bytes, std::size_t count, LineEndMap& map) {
  if (count > kLineEndMapBytes) count = kLineEndMapBytes;
#if defined(__SSE2__)
  // Reads all 128 bytes, so a shorter count must take the loop below.
  if (count == kLineEndMapBytes) {  // a whole fill, the usual case
    map.Bits[0] = Hits64(bytes);
    map.Bits[1] = Hits64(bytes + 64);
    return;
  }
#endif
  map.Bits[0] = 0;
  map.Bits[1] = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Byte 70, for example, sets bit 6 of Bits[1].
    if (bytes[i] == kCr || bytes[i] == kCtrlZ) map.Bits[i / 64] |= uint64_t{1} << (i % 64);
  }
}

void MarkLineFeeds(const uint8_t* bytes, std::size_t count, LineEndMap& map) {
  if (count > kLineEndMapBytes) count = kLineEndMapBytes;
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] == kLf) map.Bits[i / 64] |= uint64_t{1} << (i % 64);
  }
}

}  // namespace korvel::share
