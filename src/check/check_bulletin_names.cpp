/*
 * Works out the two bulletin names and, where they meet or lead to one file, reports an error and
 * marks the run as stopped; the names go back to the caller either way.
 */
#include "check/check_bulletin_names.h"

namespace korvel::check {

bulletin::BulletinNames CheckBulletinNames(CheckReport& report, std::string_view bulletinBase) {
  const bulletin::BulletinNames names = bulletin::JudgedBulletinNames(bulletinBase);
  if (!names.Meet && !names.OneFile) return names;
  Add(report, Severity::Error, "bulletins",
      bulletin::NamesMeetReason(bulletinBase, [](std::string_view name) { return Quoted(name); }) +
          ": a run ends at once, before it counts a use, and shows " +
          Quoted(bulletin::kAsciiCreateFailed));
  StopRun(report, StopKind::FileScreen, bulletin::kAsciiCreateFailed);
  return names;
}

}  // namespace korvel::check
