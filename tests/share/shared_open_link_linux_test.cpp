// Another user's symbolic link that the run may not follow is refused at the first attempt: the
// retrying opens do not wait a minute on a refusal that no other open causes. Giving a link to
// another user takes root; as another user this skips.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "share/shared_open.h"
#include "share/text_file.h"
#include "share_fixture.h"

namespace korvel::share {
namespace {

using test::ReadFile;
using test::WriteFile;

constexpr uint16_t kSize = 52;
constexpr uid_t kOther = 65534;

class SharedOpenLinkTest : public test::ShareTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user takes root";
    WriteFile(At("passwd"), "root's file");
  }

  // Another user's link at `name` to root's file, or to nothing when `dangling`.
  void PlantLink(const std::string& name, bool dangling) {
    ASSERT_EQ(symlink(dangling ? "nowhere" : "passwd", At(name).c_str()), 0);
    ASSERT_EQ(lchown(At(name).c_str(), kOther, static_cast<gid_t>(-1)), 0);
  }
};

TEST_F(SharedOpenLinkTest, AWriteThroughAnotherUsersLinkIsRefusedAtTheFirstAttempt) {
  const struct {
    const char* What;
    bool Dangling;
    bool (*Open)(const char* name);
  } cases[] = {
      {"CreateSharedText", false,
       [](const char* name) {
         TextFile f;
         return CreateSharedText(f, name, kAccessWrite, kShareDenyReadWrite);
       }},
      {"OpenSharedFile", false,
       [](const char* name) {
         RecordFile f;
         return OpenSharedFile(f, name, kSize, kAccessReadWrite, kShareDenyNone);
       }},
      {"CreateSharedFile", false,
       [](const char* name) {
         RecordFile f;
         return CreateSharedFile(f, name, kSize, kAccessWrite, kShareDenyNone);
       }},
      {"CreateSharedFile to nothing", true,
       [](const char* name) {
         RecordFile f;
         return CreateSharedFile(f, name, kSize, kAccessWrite, kShareDenyNone);
       }},
      {"CreateNewSharedFile to nothing", true,
       [](const char* name) {
         RecordFile f;
         return CreateNewSharedFile(f, name, kSize, kAccessWrite, kShareDenyNone) !=
                CreateNewOutcome::Failed;
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string name = "LINK" + std::to_string(++n) + ".DAT";
    PlantLink(name, c.Dangling);
    Fake().Delays.clear();
    Fake().OpenWaits = 0;
    const uint64_t started = Fake().NowMs;
    EXPECT_FALSE(c.Open(name.c_str()));
    EXPECT_TRUE(Fake().Delays.empty());
    EXPECT_EQ(Fake().OpenWaits, 0);
    EXPECT_EQ(Fake().NowMs, started);
    EXPECT_FALSE(IoPending());
    EXPECT_EQ(ReadFile(At("passwd")), "root's file");
    struct stat info;
    EXPECT_NE(stat(At("nowhere").c_str(), &info), 0);
  }
}

// A read through such a link is refused as well, and at once: the caller log planted as a link
// to a file of root's must never be read by root's run.
TEST_F(SharedOpenLinkTest, ReadingThroughAnotherUsersLinkIsRefusedAtOnce) {
  PlantLink("CALLERS.LOG", false);
  TextFile f;
  Fake().Delays.clear();
  EXPECT_FALSE(OpenSharedText(f, "CALLERS.LOG", kAccessRead, kShareDenyNone));
  EXPECT_TRUE(Fake().Delays.empty());
  EXPECT_FALSE(IoPending());
}

}  // namespace
}  // namespace korvel::share
