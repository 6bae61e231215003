// Text files on the Linux host: a write that a file size limit (which the host treats like a
// full disk) cuts short.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <string_view>

#include "platform/process_setup.h"
#include "share/io_result.h"
#include "share/text_file.h"
#include "share_fixture.h"

namespace korvel::share {
namespace {

void Assign(TextFile& f, std::string_view name, TextDriver driver) {
  if (driver == TextDriver::Shared) {
    AssignSharedText(f, name);
  } else {
    AssignText(f, name);
  }
}

using TextDriverTest = test::ShareTest;

// A full disk (here a file size limit of 0 bytes, in a child where it does no harm) stores
// nothing and reports no error; either driver takes that as a failed write (101).
TEST_F(TextDriverTest, AShortWriteFailsForBothDrivers) {
  test::ChildProcess child([](test::ChildProcess&) {
    platform::ProcessSetUp();
    struct rlimit limit {
      0, 0
    };
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    int driver = 0;
    for (TextDriver d : {TextDriver::Ordinary, TextDriver::Shared}) {
      ++driver;
      TextFile f;
      Assign(f, "SHORT.TXT", d);
      OpenTextForWriting(f);
      if (IoResult() != 0) return 10 * driver + 1;
      WriteLine(f, std::string(kTextWriteGather - 2, 'f'));  // a buffer full
      if (IoResult() != 101) return 10 * driver + 2;
      WriteLine(f, "tail");
      CloseText(f);
      if (IoResult() != 101) return 10 * driver + 3;
    }
    return 0;
  });
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace korvel::share
