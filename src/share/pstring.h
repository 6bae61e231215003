// Texts are byte strings in code page 437 of bounded length; a longer text keeps its first
// characters, silently.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace korvel {

constexpr std::size_t kMaxText = 255;

// `text` truncated to its first `capacity` characters (all of it when shorter).
inline std::string Truncated(std::string_view text, std::size_t capacity = kMaxText) {
  return std::string(text.substr(0, capacity));
}

}  // namespace korvel
