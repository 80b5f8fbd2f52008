/*
 * Checks who may drive the program through a control socket that is shared with a group, in three
 * layers: the options as given at the start, the plain decision about a peer's credentials, and a
 * listening RemoteControl that real processes connect to. For the last, a child takes another
 * user's ids and sends a request while this process runs the event loop that serves it. Those
 * tests change owners and ids, so they are skipped unless the superuser runs them.
 */
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "helpers/temp_dir.h"
#include "model/origin_names.h"
#include "remote/control_server.h"
#include "remote/event_loop.h"
#include "remote/fake_target.h"
#include "remote/peer_access.h"
#include "remote/peer_of_other_user.h"
#include "remote/remote_control.h"
#include "remote/socket_options.h"

namespace tavelor {
namespace {

using testing::FakeTarget;
using testing::TempDir;

constexpr gid_t kSocketGroup = 4711; // a spare group id: chown needs no name for it
// Used as a user id and as a group id, for folders given away and for the connecting child.
constexpr uid_t kNobody = 65534;

// Empty when the system has no entry for the id. The name is copied out at once, since getgrgid
// may reuse its storage at the next call.
std::string groupNameOf(gid_t gid) {
  const group *g = ::getgrgid(gid);
  return g ? g->gr_name : "";
}

TEST(SocketOptions, AreCheckedBeforeTheProgramStarts) {
  TempDir dir;
  const std::string ownGroup = groupNameOf(::getegid());
  // With an empty name the cases below would silently become cases without a group.
  ASSERT_FALSE(ownGroup.empty());
  const std::string foreign = dir.file("foreign");
  ASSERT_EQ(::mkdir(foreign.c_str(), 0750), 0);
  const bool superuser = ::geteuid() == 0;
  if (superuser) {
    // Only the superuser can give a folder away; for other users it stays their own, and the case
    // that needs a foreign folder is left out of the list.
    ASSERT_EQ(::chown(foreign.c_str(), kNobody, kNobody), 0);
  }

  struct Case {
    std::string path, group, error; // error: the start of the refusal, empty when taken
  };
  std::vector<Case> cases = {
      {"", "", ""},
      {dir.file("control.sock"), "", ""},
      {"", ownGroup, "--socket-group needs --socket PATH"},
      {dir.file("run/"), "", "--socket " + dir.file("run/") + ": names a folder, not a socket"},
      {dir.file(std::string(120, 's')), "",
       "--socket " + dir.file(std::string(120, 's')) + ": the path is too long"},
      {dir.file("control.sock"), "no-such-group-here",
       "--socket-group no-such-group-here: no such group"},
      {dir.file("missing/control.sock"), ownGroup,
       "--socket " + dir.file("missing/control.sock") + ": its folder " + dir.file("missing") +
           ": No such file"},
      {dir.file("control.sock"), ownGroup, ""},
  };
  if (superuser)
    cases.push_back({foreign + "/control.sock", ownGroup,
                     "--socket " + foreign + "/control.sock: its folder " + foreign +
                         " is not the program's own"});
  // A group the program is not in could not be given to the socket.
  if (const std::string other = groupNameOf(kNobody); !other.empty() && ::getegid() != kNobody)
    cases.push_back({dir.file("control.sock"), other,
                     "--socket-group " + other + ": the program is not in this group"});

  for (const Case &c : cases) {
    SCOPED_TRACE(c.path + " / " + c.group);
    SocketOptions options{c.path, c.group, std::nullopt};
    const std::string error = finishSocketOptions(options, dir.path(), ::geteuid());
    // Compares only the start, so the rest of a message, such as the system's wording, may vary.
    // For an accepted case this compares "" with "" and proves nothing, which is why the next line
    // is needed.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(error.empty(), c.error.empty()) << error;
    if (error.empty() && !c.group.empty()) {
      // On success the group's name has been turned into its id inside the options.
      EXPECT_EQ(options.group, ::getegid());
    }
  }

  // A relative path is the starting folder's.
  SocketOptions relative{"control.sock", "", std::nullopt};
  // The options are changed in place: "control.sock" becomes the full path inside the starting
  // folder.
  EXPECT_EQ(finishSocketOptions(relative, dir.path(), ::geteuid()), "");
  EXPECT_EQ(relative.path, dir.file("control.sock"));
}

// Tests the decision alone, with made-up credentials, so it needs no other users and no socket.
TEST(PeerAccess, TheProgramsUserAlwaysTheGroupOnlyWhenAskedNobodyElse) {
  constexpr uid_t kOwn = 1000;
  struct Case {
    const char *who;
    PeerCredentials peer;
    // Empty when the socket was not opened to a group; then only the program's own user is
    // accepted.
    std::optional<gid_t> group;
    bool taken;
  };
  // The group counts both as the peer's main group and among its others. User id 0 gets no
  // exception and is judged like any other. In the last case user and group would both match, but
  // credentials that could not be read are refused first.
  const Case cases[] = {
      {"the program's user", {true, kOwn, 1000, {}}, std::nullopt, true},
      {"the program's user, with a group", {true, kOwn, 1000, {}}, kSocketGroup, true},
      {"the superuser", {true, 0, 0, {0}}, std::nullopt, false},
      {"the superuser, with a group", {true, 0, 0, {0, 1}}, kSocketGroup, false},
      {"the group as its own, without a socket group",
       {true, 1001, kSocketGroup, {}},
       std::nullopt,
       false},
      {"the group as its own", {true, 1001, kSocketGroup, {}}, kSocketGroup, true},
      {"the group among others", {true, 1001, 1001, {27, kSocketGroup}}, kSocketGroup, true},
      {"other groups only", {true, 1001, 1001, {27, kSocketGroup + 1}}, kSocketGroup, false},
      {"credentials unknown", {false, kOwn, kSocketGroup, {kSocketGroup}}, kSocketGroup, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(peerMayDrive(c.peer, kOwn, c.group), c.taken) << c.who;
}

// The program listens at a path of its own for a group; children connect as other users.
struct SocketGroup : ::testing::Test {
  // Declared first because the two paths below are built from it.
  TempDir dir;
  std::string folder = dir.file("station");
  std::string run = dir.file("run");
  FakeTarget target;
  std::vector<std::string> reports;
  // Declared last so that it is destroyed first: it still refers to the target, and its listener
  // writes to the reports.
  std::unique_ptr<RemoteControl> remote;

  void SetUp() override {
    // A skip or a failed assertion in SetUp keeps the test's body from running, so the tests can
    // rely on a listening server.
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs the superuser to connect as other users";
    testing::qtApp();
    // The child runs as another user and needs search permission on each folder on the way to the
    // socket; 0711 grants that without letting it list the folder.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(run.c_str(), 0777), 0); // made open: listening closes it to the group
    remote = std::make_unique<RemoteControl>(target, "tavelor-test");
    // Set before listen(), so that a report made while listening starts is caught too.
    remote->setReportListener([this](const std::string &line) { reports.push_back(line); });
    // Filled as finishSocketOptions would leave it, with a full path and the group as an id.
    SocketOptions socket{run + "/control.sock", "", kSocketGroup};
    ASSERT_TRUE(remote->listen(folder, &socket));
  }

  // What a peer of user 65534 with these groups is told when it asks for a run.
  std::string askAs(gid_t gid, const std::vector<gid_t> &supplementary) {
    const testing::PeerAnswer answer =
        testing::askAsOtherUser(run + "/control.sock", kNobody, gid, supplementary,
                                R"({"jsonrpc":"2.0","id":1,"method":"run"})");
    // Stands for each way the child can fail to finish well, including ids it could not take, not
    // just a refused connect.
    if (!answer.connected)
      return "cannot connect";
    if (answer.text.find("\"result\"") != std::string::npos)
      return "taken";
    // An answer of another kind is handed back as it came, so a failed comparison shows it.
    return answer.text.find("Refused") != std::string::npos ? "refused" : answer.text;
  }
};

TEST_F(SocketGroup, TheSocketAndItsFolderBelongToTheGroup) {
  // lstat does not follow links, so a link put in place of the folder or the socket would not
  // pass.
  struct stat st {};
  ASSERT_EQ(::lstat(run.c_str(), &st), 0);
  // SetUp made the folder with 0777, so 0750 shows that listen() narrowed it. The mask drops the
  // file type but keeps the set-id and sticky bits, which must be off.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(st.st_gid, kSocketGroup);
  ASSERT_EQ(::lstat((run + "/control.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // Connecting needs write permission on the socket file, hence read and write for the group and
  // nothing for others.
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_gid, kSocketGroup);
}

TEST_F(SocketGroup, APeerInTheGroupIsTakenAnyOtherRefused) {
  struct Case {
    const char *who;
    gid_t gid;
    std::vector<gid_t> supplementary;
    std::string outcome;
  };
  // The last peer is outside the group and is stopped by the folder's 0750 already, so it never
  // gets to the server.
  const Case cases[] = {
      {"the group as its own", kSocketGroup, {}, "taken"},
      {"the group among others", kNobody, {100, kSocketGroup}, "taken"},
      {"other groups only", kNobody, {100, kSocketGroup + 1}, "cannot connect"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.who);
    EXPECT_EQ(askAs(c.gid, c.supplementary), c.outcome);
  }
  // One entry for each of the two peers that were taken; the third added none.
  EXPECT_EQ(target.calls, (std::vector<std::string>{"run", "run"}));
  // The record names the member who asked, not the program's own user.
  EXPECT_EQ(target.by, "socket:" + accountName(kNobody).value_or("uid:65534"));
  // A connection that the file permissions stop does not reach the program, so there is nothing to
  // report.
  EXPECT_TRUE(reports.empty());

  // Opened up only so that the outsider gets as far as the credentials check.
  ASSERT_EQ(::chmod(run.c_str(), 0751), 0);
  ASSERT_EQ(::chmod((run + "/control.sock").c_str(), 0666), 0);
  // The same outsider now connects but is refused by its credentials, so this check holds even
  // where the permissions let someone through. The record stays at two runs, and this time there
  // is a report.
  EXPECT_EQ(askAs(kNobody, {100, kSocketGroup + 1}), "refused");
  EXPECT_EQ(target.calls.size(), 2u);
  EXPECT_EQ(reports, std::vector<std::string>{"control socket: refused a connection of uid 65534"});
}

TEST(SocketGroupFolder, OfAnotherUserIsNotTaken) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs the superuser to give the folder away";
  testing::qtApp();
  TempDir dir;
  const std::string run = dir.file("run");
  ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
  ASSERT_EQ(::chown(run.c_str(), kNobody, kNobody), 0);
  FakeTarget target;
  std::vector<std::string> reports;
  RemoteControl remote(target, "tavelor-test");
  remote.setReportListener([&reports](const std::string &line) { reports.push_back(line); });
  SocketOptions socket{run + "/control.sock", "", kSocketGroup};
  // The superuser could still change this folder, so the refusal rests on its owner and not on a
  // failed system call.
  EXPECT_FALSE(remote.listen(dir.path(), &socket));
  EXPECT_EQ(reports,
            std::vector<std::string>{"control socket: " + run + ": owned by another user"});
  struct stat st {};
  ASSERT_EQ(::lstat(run.c_str(), &st), 0);
  // Still 0700 and not 0750: the owner is checked before any permission is changed.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

} // namespace
} // namespace tavelor
