// The file error screen's messages of each bulletin's pass: its create (or cut), its lock and
// its writes; and the web page's. The check names the same screens.
#pragma once

namespace korvel::bulletin {

struct BulletinMessages {
  const char* CreateFailed;
  const char* LockFailed;
  const char* WriteFailed;
};

inline constexpr BulletinMessages kAsciiMessages{"ERROR: Unable to create ASCII Bulletin!",
                                                 "ERROR: Unable to lock ASCII Bulletin!",
                                                 "ERROR: Unable to write ASCII Bulletin!"};
inline constexpr BulletinMessages kAnsiMessages{"ERROR: Unable to create ANSI Bulletin!",
                                                "ERROR: Unable to lock ANSI Bulletin!",
                                                "ERROR: Unable to write ANSI Bulletin!"};

// The web page's, written whole after both bulletins: a page that cannot be written.
inline constexpr const char* kHtmlPageWriteFailed = "ERROR: Writing HTML Page";

}  // namespace korvel::bulletin
