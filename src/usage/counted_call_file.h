// The node's record of the call it counted last (counted_call.h), read and written beside the
// configuration file.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "usage/counted_call.h"

namespace korvel::usage {

// The file error screen's message when the record cannot be written.
inline constexpr std::string_view kCountedCallWriteFailed =
    "ERROR: Unable to write Node Call Record";

// What reading the record found: the record, or why there is none that counts. A missing
// record is no fault; a damaged or unreadable one is (Warning).
struct CountedCallRead {
  std::optional<CountedCall> Record;
  std::string Warning;  // empty, or why the record there is not taken
};

// Reads the record of the node whose configuration file is `configFileName`.
CountedCallRead ReadCountedCall(std::string_view configFileName);

// Replaces the record whole: written under its temporary name, closed (which makes the data
// durable), then renamed over the record (which makes the name durable). A power cut or a
// kill at any moment leaves the old record or the new one, never a mix. Gives 0, or the DOS
// code of the step that failed (the last file failure says which file and why).
uint16_t WriteCountedCall(std::string_view configFileName, const CountedCall& call);

}  // namespace korvel::usage
