/*
 * Builds the texts about the bound from its constants, so that they follow when those change.
 */
#include "usage/door_data_bound.h"

namespace korvel::usage {
namespace {

// 1499985 as "1,499,985".
std::string Grouped(uint64_t number) {
  std::string digits = std::to_string(number);
  // Goes from the right, so an insertion never moves a place still to come: 1499985 gets commas at
  // 4 and then 1.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

}  // namespace

std::string DoorDataBoundText() {
  return Grouped(kMostDoorRecords) + " records (" + Grouped(kMostDoorPages) + " pages of " +
         std::to_string(kDoorRowsPerPage) + ")";
}

std::string BeyondBoundReason() {
  return "holds more than the " + DoorDataBoundText() + " that a board's bulletins can list";
}

std::string FullAtBoundReason() {
  return "holds " + DoorDataBoundText() +
         ", the most that a board's bulletins can list: a new door does not fit";
}

}  // namespace korvel::usage
