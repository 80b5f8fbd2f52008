/*
 * Checks how tavelor-ctl finds a station by name and when it accepts the program listening there.
 * The name is first turned into a socket path and parsed as an option, which needs no program.
 * Then a forked child listens as another user in a temporary stations folder, and openStation is
 * tried while one owner or mode at a time is changed. That part needs the superuser and is skipped
 * otherwise. An empty string from openStation means success, and any other text is the error.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "ctl_client.h"
#include "ctl_command.h"
#include "helpers/temp_dir.h"
#include "remote/socket_place.h"

namespace tavelor {
namespace {

using testing::TempDir;

constexpr uid_t kService = 65534; // the station's service user in these tests

TEST(CtlStation, TheNameIsOneFolderUnderTheStationsFolder) {
  EXPECT_EQ(stationSocketPlace("b1").place->path, "/run/tavelor/b1/control.sock");
  EXPECT_EQ(stationSocketPlace("b1").place->directory, "/run/tavelor/b1");
  for (const char *name : {"", ".", "..", "a/b", "/b1", "b1/"})
    EXPECT_FALSE(stationSocketPlace(name).place) << name;
  // The path would take 13 + 100 + 13 = 126 bytes, more than the 108 that a socket address holds
  // on Linux.
  EXPECT_FALSE(stationSocketPlace(std::string(100, 'n')).place);

  EXPECT_EQ(parseCtlArguments({"--station", "b1", "status"}).request->station, "b1");
  EXPECT_EQ(parseCtlArguments({"status", "--station=b1"}).request->station, "b1");
  // `--station` takes the next word whatever it is, so `status` becomes the name here and no
  // command is left.
  EXPECT_EQ(parseCtlArguments({"--station", "status"}).error, "no command given");
  EXPECT_EQ(parseCtlArguments({"--station=", "status"}).error, "--station needs a station's name");
  EXPECT_EQ(parseCtlArguments({"--folder", ".", "--station", "b1", "status"}).error,
            "--folder and --station name two different programs: give one");
}

// A station's program that listens as the service user, taking and closing each connection,
// until the test ends.
class ServiceListener {
public:
  // The parent returns only when the child listens or has failed, so a test can connect at once
  // after checking listening(). If the pipe cannot be made, nothing is forked and listening()
  // stays false.
  ServiceListener(const std::string &path, uid_t uid) {
    int ready[2];
    if (::pipe(ready) != 0)
      return;
    child_ = ::fork();
    // The child must never return into the test run it was copied from, so it leaves by _exit or
    // stays in the accept loop until it is killed.
    if (child_ == 0) {
      ::close(ready[0]);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      // The group is changed first, since a process that has given up the superuser may no longer
      // change it. Both come before bind so that the socket file belongs to the service's user.
      if (::setgid(uid) != 0 || ::setuid(uid) != 0 ||
          ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
          ::listen(fd, 4) != 0)
        ::_exit(1);
      char byte = 1;
      if (::write(ready[1], &byte, 1) != 1)
        ::_exit(1);
      for (;;) // until the test ends it
        if (const int client = ::accept(fd, nullptr, nullptr); client >= 0)
          ::close(client);
    }
    ::close(ready[1]);
    // The parent has closed its own writing end by now, so if the child dies early the read
    // returns 0 instead of waiting for ever.
    char byte = 0;
    listening_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  // Without the check, a child_ of -1 would make kill signal every process the superuser may
  // reach. The wait reaps the child.
  ~ServiceListener() {
    if (child_ <= 0)
      return;
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  // A copy would kill and reap the same child a second time.
  ServiceListener(const ServiceListener &) = delete;
  ServiceListener &operator=(const ServiceListener &) = delete;
  bool listening() const { return listening_; }

private:
  pid_t child_ = -1;
  bool listening_ = false;
};

TEST(CtlStation, TheServiceUsersProgramIsBelievedOnlyInAFolderOfItsOwn) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs the superuser to listen as the service's user";
  TempDir dir;
  const std::string stations = dir.file("stations");
  const std::string station = stations + "/b1";
  const std::string socket = station + "/control.sock";
  // The service's user has to pass through this folder to bind its socket further down.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(stations.c_str(), 0755), 0);

  // The station's folder does not exist yet, and that reads as a station that is not running.
  EXPECT_EQ(CtlConnection().openStation("b1", stations),
            "no station b1 is running (" + socket + ")");
  EXPECT_EQ(CtlConnection().openStation("..", stations),
            "--station ..: a station's name is not empty, \".\" or \"..\" and holds no \"/\"");

  ASSERT_EQ(::mkdir(station.c_str(), 0750), 0);
  ASSERT_EQ(::chown(station.c_str(), kService, kService), 0);
  const ServiceListener service(socket, kService);
  ASSERT_TRUE(service.listening());
  EXPECT_EQ(CtlConnection().openStation("b1", stations), "");

  // Whoever could have put the socket there besides the service's user makes it untrusted.
  struct Case {
    const char *what;
    std::string path;
    mode_t mode;
    uid_t owner;
    std::string error;
  };
  const Case cases[] = {
      {"others may write in the stations folder", stations, 0777, 0,
       stations + ": not a folder that only its owner may write in"},
      {"another user owns the stations folder", stations, 0755, kService,
       stations + ": owned by another user"},
      {"the group may write in the station's folder", station, 0770, kService,
       station + ": not a folder that only its owner may write in"},
      {"the station's folder is not the program's user's", station, 0750, 12345,
       socket + ": the program there is not the station's own"},
      {"the socket is not the program's user's", socket, 0660, 12345,
       socket + ": the program there is not the station's own"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the accepted state, so the old mode and owner are kept here and put
    // back after the check.
    struct stat before {};
    ASSERT_EQ(::lstat(c.path.c_str(), &before), 0);
    ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0);
    // A group of -1 leaves the group as it is.
    ASSERT_EQ(::chown(c.path.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(CtlConnection().openStation("b1", stations), c.error);
    // The mask drops the file type, which st_mode holds beside the permission bits.
    ASSERT_EQ(::chmod(c.path.c_str(), before.st_mode & 07777), 0);
    ASSERT_EQ(::chown(c.path.c_str(), before.st_uid, static_cast<gid_t>(-1)), 0);
  }
  // Accepted again after all the cases, which shows that the changes were undone and that no
  // refusal came from a leftover.
  EXPECT_EQ(CtlConnection().openStation("b1", stations), "");
}

} // namespace
} // namespace tavelor
