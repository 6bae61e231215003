// The host the tests run on, for the few tests about no host whose setting only Linux can make
// (an open that takes no part in sharing while another process denies all, a umask that makes
// new files read-only). They skip elsewhere and say why.
#pragma once

namespace korvel::test {

bool LinuxHost();

}  // namespace korvel::test

#define KORVEL_LINUX_HOST_ONLY(why)                                            \
  do {                                                                         \
    if (!::korvel::test::LinuxHost()) GTEST_SKIP() << "Linux host only: " why; \
  } while (false)
