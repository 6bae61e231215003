/*
 * Tests how the check results of several nodes are drawn together: the lines and warning count of
 * BoardSummary, the closing line of BoardResultLine and the ranking in WorseExitCode. Node()
 * builds each node's facts in memory, and the tests hand them over as one vector, because the
 * findings concern what nodes share rather than one node alone. With() then picks lines out of the
 * report by their start and a phrase within them, so most tests pin severity, topic and the
 * telling words but not the full wording.
 */
#include "check/board_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::check {
namespace {

// The one directory serves as both NodePath and NodeDirectory, and the menu directory is derived
// from it: "/b/N1" gives "/b/N1/NWORK". The default exit code 0 describes a node on which a run
// would complete. CallerLog and CallNodeDirectories are not set here, so a test about the latest
// call has to fill them in afterwards.
NodeFacts Node(std::string config, std::string nodeDir, std::string doorData,
               std::vector<std::string> bulletins, int exitCode = 0) {
  NodeFacts facts;
  facts.ConfigName = std::move(config);
  facts.NodePath = nodeDir;
  facts.NodeDirectory = nodeDir;
  facts.MenuDirectory = nodeDir + "/NWORK";
  facts.DoorData = std::move(doorData);
  facts.Bulletins = std::move(bulletins);
  facts.ExitCode = exitCode;
  return facts;
}

std::vector<std::string> With(const CheckReport& report, std::string_view start,
                              std::string_view phrase) {
  std::vector<std::string> found;
  // rfind from position 0 can match only at the very start of the line, which makes it a prefix
  // test; the phrase may stand anywhere.
  for (const std::string& line : report.Lines)
    if (line.rfind(start, 0) == 0 && line.find(phrase) != std::string::npos) found.push_back(line);
  return found;
}

TEST(BoardSummaryTest, TheWorstExitCodeIsAFailureThenAWarning) {
  // The ranking does not follow the numbers: 1 outranks 2, and 2 outranks 0. So 2 with 1 gives 1,
  // where a plain maximum would give 2. Unequal pairs appear in both orders because the result
  // must not depend on which node comes first.
  const struct {
    int A, B, Worse;
  } cases[] = {{0, 0, 0}, {0, 2, 2}, {2, 0, 2}, {2, 1, 1}, {1, 2, 1}, {0, 1, 1}, {1, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.A) + " " + std::to_string(c.B));
    EXPECT_EQ(WorseExitCode(c.A, c.B), c.Worse);
  }
}

// The nodes of a board share KORVEL.DAT and may share bulletins; one node directory for two
// configurations, or a bulletin from two door data files, warns.
TEST(BoardSummaryTest, WarnsOfOneNodePathAndOfOneBulletinFromTwoDoorDataFiles) {
  // In the second case the third node has a directory of its own, so the single warning names just
  // the first two. The last two cases differ only in the second node's door data file, "/k"
  // against "/j", and that alone turns the ok line into a warning.
  const struct {
    const char* What;
    std::vector<NodeFacts> Nodes;
    uint32_t Warnings;
    const char* Start;
    const char* Phrase;
  } cases[] = {
      {"two nodes of their own",
       {Node("KORVEL.1", "/b/N1", "/k/KORVEL.DAT", {"/b/D/X.BBS"}),
        Node("KORVEL.2", "/b/N2", "/k/KORVEL.DAT", {"/b/N2/D/X.BBS"})},
       0,
       "ok board: KORVEL.DAT \"/k/KORVEL.DAT\"",
       "counted into by \"KORVEL.1\" and \"KORVEL.2\""},
      {"one node directory",
       {Node("KORVEL.1", "/b/N1", "/k/KORVEL.DAT", {}),
        Node("KORVEL.2", "/b/N1", "/k/KORVEL.DAT", {}),
        Node("KORVEL.3", "/b/N3", "/k/KORVEL.DAT", {})},
       1,
       "warning board: \"KORVEL.1\" and \"KORVEL.2\" have the same NodePath \"/b/N1\"",
       "line 4 was not changed"},
      {"one bulletin, one door data file",
       {Node("KORVEL.1", "/b/N1", "/k/KORVEL.DAT", {"/b/D/X.BBS"}),
        Node("KORVEL.2", "/b/N2", "/k/KORVEL.DAT", {"/b/D/X.BBS"})},
       0,
       "ok board: bulletin \"/b/D/X.BBS\"",
       "written by \"KORVEL.1\" and \"KORVEL.2\" from \"/k/KORVEL.DAT\""},
      {"one bulletin, two door data files",
       {Node("KORVEL.1", "/b/N1", "/k/KORVEL.DAT", {"/b/D/X.BBS"}),
        Node("KORVEL.2", "/b/N2", "/j/KORVEL.DAT", {"/b/D/X.BBS"})},
       1,
       "warning board: bulletin \"/b/D/X.BBS\" is written by \"KORVEL.2\" from "
       "\"/j/KORVEL.DAT\"; by \"KORVEL.1\" from \"/k/KORVEL.DAT\"",
       "lists the doors of the node that ran last"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const CheckReport report = BoardSummary(c.Nodes);
    EXPECT_EQ(report.Warnings, c.Warnings);
    // Exactly one line is required: a finding about a group of nodes is said once for the group,
    // so a line repeated per node fails as surely as a missing one.
    EXPECT_EQ(With(report, c.Start, c.Phrase).size(), 1u) << testing::PrintToString(report.Lines);
    EXPECT_TRUE(With(report, "error ", "").empty());
  }
}

// A node whose check did not get as far as a path is left out of what the path groups.
TEST(BoardSummaryTest, WhatANodeDidNotGetToIsLeftOut) {
  // Only the name and the failing exit code are set; the path fields keep their defaults, as for a
  // check that ended early.
  NodeFacts unread;
  unread.ConfigName = "KORVEL.9";
  unread.ExitCode = 1;
  const std::vector<NodeFacts> nodes = {Node("KORVEL.1", "/b/N1", "/k/KORVEL.DAT", {}), unread};
  const CheckReport report = BoardSummary(nodes);
  for (const std::string& line : report.Lines) EXPECT_EQ(line.find("KORVEL.9"), std::string::npos);
  // The result line goes by ExitCode, not by paths, so KORVEL.9 must reappear here although the
  // summary lines leave it out.
  EXPECT_EQ(BoardResultLine(nodes, 1),
            "result: 2 nodes: a run would complete on \"KORVEL.1\"; a run would fail on "
            "\"KORVEL.9\"; the check's own exit code 1 (the worst of the nodes' and the board's)");
}

// The latest call's node, as its batch-file doors name a node directory: one of the nodes
// checked, none of them, or not shown at all.
TEST(BoardSummaryTest, TheLatestCallsNodeAsTheLogShowsIt) {
  const struct {
    const char* What;
    std::vector<std::string> Named;
    const char* Start;
    const char* Phrase;
  } cases[] = {
      {"node 2's directory", {"/b/N2", "/b/N2"}, "ok board:", "the NodePath of \"KORVEL.2\""},
      {"another directory", {"/b/N7"}, "ok board:", "the NodePath of none of these"},
      {"no batch door", {}, "note board:", "the log does not show which node it was on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<NodeFacts> nodes = {Node("KORVEL.1", "/b/N1", "/k/KORVEL.DAT", {}),
                                    Node("KORVEL.2", "/b/N2", "/k/KORVEL.DAT", {})};
    // Both nodes carry the same log and the same directories, yet the test expects the latest call
    // to be described in one line. The first case also names "/b/N2" twice, which must not double
    // that line.
    for (NodeFacts& node : nodes) {
      node.CallerLog = "/b/MWORK/CALLERS.LOG";
      node.CallNodeDirectories = c.Named;
    }
    const CheckReport report = BoardSummary(nodes);
    EXPECT_EQ(With(report, c.Start, c.Phrase).size(), 1u) << testing::PrintToString(report.Lines);
    EXPECT_EQ(report.Warnings, 0u);
  }
}

}  // namespace
}  // namespace korvel::check
