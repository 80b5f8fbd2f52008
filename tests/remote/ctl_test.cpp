/*
 * Runs the real tavelor-ctl as a separate process against a remote control that lives in the test
 * itself. A command's words travel from the process over the folder's socket to the fake target,
 * whose recorded calls are compared along with the exit code and the printed text. Because the
 * server runs in the test's own event loop, that loop has to keep turning while the process runs.
 * Exit code 0 means done, 1 a refusal, 2 a wrong command or no program, and 3 no answer in time.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include <QProcess>

#include "ctl_command.h"
#include "remote/control_socket_fixture.h"

namespace tavelor {
namespace {

using nlohmann::json;
using testing::waitUntil;

struct Ctl : testing::ControlSocketFixture {
  struct Outcome {
    // Stays -1 when the process did not exit normally, which matches no code expected here.
    int code = -1;
    std::string out, err;
  };

  // Runs the installed-to-be program while this test's event loop serves its requests.
  Outcome ctl(const QStringList &args) {
    QProcess process;
    // Most commands here name no folder, so the program is found through the working directory.
    // The process also inherits the XDG_RUNTIME_DIR that SetUp has set, and so looks for the
    // socket in the same runtime folder.
    process.setWorkingDirectory(QString::fromStdString(folder));
    process.start(TAVELOR_CTL, args);
    // Blocking in QProcess's own wait would stop the loop that serves the socket, and the process
    // would wait for an answer that could not come.
    EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }))
        << args.join(" ").toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
  }
};

TEST_F(Ctl, EachCommandSendsItsRequestAndExitsWithItsCode) {
  // Interface addresses are read as hexadecimal: `$282` is 2*256 + 8*16 + 2 = 642 and `0x22a` is
  // 554. `23G` is no number and gives 2, while `300` reads well but is not offered and gives 1.
  // The `--` ends the options, so a description may begin with two dashes. Non-ASCII text reaches
  // the target as Latin-1, one byte for each character.
  const struct {
    QStringList args;
    int code;
    const char *call; // what the target was asked, if anything
  } cases[] = {
      {{"run"}, 0, "run"},
      {{"stop"}, 0, "stop"},
      {{"next"}, 0, "next speed"},
      {{"fast"}, 0, "fast"},
      {{"valve", "2"}, 0, "valve 2"},
      {{"write"}, 0, "write"},
      {{"select", "0"}, 0, "select 2"}, // the top entry of three
      {{"set", "cycle", "10"}, 0, "set 962 10"},
      {{"set", "speedText", "-1,2.5"}, 0, "set 965 -1,2.5"},
      {{"--", "set", "description", "--flow 5 \u00b5l"}, 0, "set 967 --flow 5 \xb5l"},
      {{"position", "1", "4"}, 0, "position 1 4"},
      {{"positions", "2", "6"}, 0, "positions 2 6"},
      {{"reset-total"}, 0, "volume reset"},
      {{"rotation", "start"}, 0, "rotation start"},
      {{"rotation", "stop"}, 0, "rotation stop"},
      {{"direction", "left"}, 0, "direction 206"},
      {{"mode", "speed"}, 0, "mode 302"},
      {{"mode", "volume_per_minute"}, 0, "mode 303"},
      {{"insert", "Sp\u00fclen"}, 0, "insert Sp\xfclen"},
      {{"delete", " 1"}, 0, "delete  1"},
      {{"calibration", "2.5", "-"}, 0, "calibration 2.5 -"},
      {{"interface", "$282"}, 0, "interface 642"},
      {{"interface", "0x22a"}, 0, "interface 554"},
      {{"working-data", "3", "0.5", "-", "", "1,2"}, 0, "working data 3 0.5 -  1,2"},
      {{"rotation", "on"}, 2, nullptr},
      {{"mode", "flow"}, 2, nullptr},
      {{"insert"}, 2, nullptr},
      {{"calibration", "2"}, 2, nullptr},
      {{"interface", "23G"}, 2, nullptr},
      {{"interface", "300"}, 1, nullptr}, // not one of the list's addresses
      {{"working-data", "1", "2"}, 2, nullptr},
      {{"position", "3", "4"}, 2, nullptr},
      {{"positions", "1", "x"}, 2, nullptr},
      {{"position", "1"}, 2, nullptr},
      {{"select", "7"}, 1, nullptr},
      {{"set", "cycle", QString(101, '1')}, 1, nullptr},
      {{"valve", "3"}, 2, nullptr},
      {{"set", "colour", "red"}, 2, nullptr},
      {{"run", "now"}, 2, nullptr},
      {{"explode"}, 2, nullptr},
      {{}, 2, nullptr},
      {{"--verbose", "run"}, 2, nullptr},
  };
  for (const auto &c : cases) {
    // All cases share one target, so the calls of the case before must go first.
    target.calls.clear();
    const Outcome o = ctl(c.args);
    EXPECT_EQ(o.code, c.code) << c.args.join(" ").toStdString() << ": " << o.err;
    // The whole list is compared, so a command that reached the target twice fails, as does a
    // refused one that reached it at all.
    EXPECT_EQ(target.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{})
        << c.args.join(" ").toStdString();
    if (c.code != 0) {
      EXPECT_NE(o.err.find("tavelor-ctl: "), std::string::npos);
    }
  }
}

TEST_F(Ctl, ARefusalIsExitCodeOneWithTheProgramsReason) {
  target.dialogOpen = true;
  const Outcome o = ctl({"run"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "tavelor-ctl: Refused: a dialog is open\n");
  // An open dialog refuses `run`, but `status` is still answered.
  EXPECT_EQ(ctl({"status"}).code, 0);

  target.dialogOpen = false;
  // The message holds a line break and is printed as it stands, with the program's name before its
  // first line only. The number 5 is not printed separately.
  target.failure =
      RemoteFailure{"Runtime error 5 at 0001:0F12.\n/lab/korvent.ini: not a regular file", 5};
  const Outcome failed = ctl({"write"});
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.err,
            "tavelor-ctl: Runtime error 5 at 0001:0F12.\n/lab/korvent.ini: not a regular file\n");
}

TEST_F(Ctl, TextsAreLatin1BytesAndAnOverlongOrUnansweredRequestSaysSo) {
  // A terminal that speaks Latin-1 gives the byte itself; UTF-8 stays UTF-8.
  for (const std::string &text : {std::string("5 \xB5l"), std::string("5 \xC2\xB5l")}) {
    // A lone B5 byte is not valid UTF-8, so it is taken as Latin-1 and becomes C2 B5. The second
    // text already holds C2 B5 and must not be converted twice.
    const CtlParse parsed = parseCtlArguments({"set", "description", text});
    ASSERT_TRUE(parsed.request);
    EXPECT_EQ(parsed.request->params["description"], "5 \xC2\xB5l");
  }
  // These two bytes are U+0100, the first character after Latin-1's last, U+00FF.
  const CtlParse outside = parseCtlArguments({"set", "description", "\xC4\x80"});
  EXPECT_FALSE(outside.request);
  EXPECT_EQ(outside.status, kCtlRefused);

  const Outcome outsideRun = ctl({"set", "description", QString::fromUtf8("\xC4\x80")});
  EXPECT_EQ(outsideRun.code, 1);
  EXPECT_EQ(outsideRun.err, "tavelor-ctl: set: the text holds a character outside Latin-1\n");
  // At 70000 characters the request is longer than the 64 KiB the server takes in one line. The
  // user gets a plain reason, and the target is not called.
  const Outcome overlong = ctl({"set", "description", QString(70000, 'x')});
  EXPECT_EQ(overlong.code, 1);
  EXPECT_NE(overlong.err.find("too long for one request"), std::string::npos) << overlong.err;
  EXPECT_TRUE(target.calls.empty());

  // A program that takes the connection and never answers.
  remote.reset();
  // The path is free to bind only because the remote control has just been ended. Nothing ever
  // calls accept here: the kernel completes the connection from the backlog, so the command
  // connects, sends and then waits.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path().c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  const Outcome silent = ctl({"--timeout", "1", "status"});
  ::close(listener);
  // Silence has a code of its own, so a script can tell it from the 2 given when no program runs.
  EXPECT_EQ(silent.code, 3);
  EXPECT_EQ(silent.err, "tavelor-ctl: no answer from the program within 1 s\n");
}

TEST_F(Ctl, StatusAndMethodsReadAsTextOrAsJsonWithOptionsOnEitherSide) {
  target.state.dacCount = 1228;
  // 1228 * 5 / 4095 is 1.49939, which the status rounds to "1.499 V".
  target.state.volts = 1228 * 5.0 / 4095;
  target.state.cardKind = "simulated";
  target.state.cardAddress = 0x23A;
  const Outcome text = ctl({"status"});
  EXPECT_EQ(text.code, 0);
  EXPECT_NE(text.out.find("state: stopped\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("DAC count 1228, 1.499 V"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("card: simulated at 0x23A, not ready"), std::string::npos) << text.out;

  for (const QStringList &args :
       {QStringList{"--json", "status"}, QStringList{"status", "--json"}}) {
    const Outcome o = ctl(args);
    EXPECT_EQ(json::parse(o.out)["dac_count"], 1228);
  }
  // The star marks the selected method, and the numbers count from 0, as `select` does.
  EXPECT_EQ(ctl({"methods"}).out, "  0 - Rinse\n  1 - Gradient\n* 2 - Wash\n");
  EXPECT_EQ(json::parse(ctl({"methods", "--json"}).out)["methods"].size(), 3u);
}

TEST_F(Ctl, CalibrationAndInterfaceShowTheDialogsValuesAndAFactorKeptIsARefusal) {
  EXPECT_EQ(ctl({"calibration"}).out, "speed factor: 1.0000\nvolume factor: 2.5000\n");
  // A factor named in `kept` was not taken over. The request itself succeeds, but the command
  // turns it into exit code 1 so that a script notices.
  target.factors.kept = {"volume_factor"};
  const Outcome kept = ctl({"calibration", "2", "0"});
  EXPECT_EQ(kept.code, 1);
  EXPECT_EQ(kept.err, "tavelor-ctl: calibration: the volume_factor text was not taken; the factor "
                      "stays as it was\n");
  EXPECT_EQ(json::parse(ctl({"--json", "calibration"}).out)["kept"],
            json::array({"volume_factor"}));

  EXPECT_EQ(ctl({"interface"}).out,
            "address: $23A, answers\naddresses: $222 $22A $232 $23A $242 $24A $282 $28A\n");
  // `answered` has three states: true prints "answers", false "not ready", and empty "no answer
  // yet". The printed address is the one in the program's reply, so it stays $23A although 282 was
  // asked for.
  target.card.answered = false;
  EXPECT_EQ(ctl({"interface", "282"}).out, "address: $23A, not ready\n");
  target.card.answered.reset();
  EXPECT_EQ(ctl({"interface", "282"}).out, "address: $23A, no answer yet\n");
}

// The token goes only to the folder's own socket, and a program without a page says so.
TEST_F(Ctl, WebUrlPrintsThePagesAddressWithItsToken) {
  // No page is set on the target yet, and that is a refusal, not an empty line with code 0.
  const Outcome none = ctl({"web-url"});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "tavelor-ctl: the program serves no page (start it with --http)\n");
  target.page = "http://127.0.0.1:8080/?token=00ff";
  const Outcome given = ctl({"web-url"});
  EXPECT_EQ(given.code, 0);
  EXPECT_EQ(given.out, "http://127.0.0.1:8080/?token=00ff\n");
  EXPECT_EQ(target.calls.size(), 0u); // asks, changes nothing
}

TEST_F(Ctl, AFolderWithoutAProgramIsExitCodeTwo) {
  // One folder exists without a program and the other does not exist at all. Both give 2, and both
  // spellings of `--folder` are used.
  ASSERT_EQ(::mkdir(dir.file("empty").c_str(), 0755), 0);
  for (const QStringList &args :
       {QStringList{"--folder", QString::fromStdString(dir.file("empty")), "status"},
        QStringList{"status", "--folder=" + QString::fromStdString(dir.file("gone"))}}) {
    const Outcome o = ctl(args);
    EXPECT_EQ(o.code, 2);
    EXPECT_FALSE(o.err.empty());
  }
  EXPECT_NE(ctl({"--folder", QString::fromStdString(dir.file("empty")), "status"})
                .err.find("no program is running"),
            std::string::npos);
  const Outcome help = ctl({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("usage: tavelor-ctl", 0), 0u);
}

TEST_F(Ctl, WatchPrintsEachEventUntilTheProgramEnds) {
  for (const bool asJson : {false, true}) {
    // Each round ends the remote control to stop the watch, so the second has to start a new one
    // in the same folder.
    if (!remote)
      remote = start(); // the first round's program has ended
    QProcess watch;
    watch.setWorkingDirectory(QString::fromStdString(folder));
    watch.start(TAVELOR_CTL, asJson ? QStringList{"watch", "--json"} : QStringList{"watch"});
    std::string out;
    // The events are sent until the watch has subscribed and shows one.
    EXPECT_TRUE(waitUntil([&] {
      // An event sent before the subscription reaches nobody, and the test cannot see when the
      // watch has subscribed, so the same event is sent again on each try.
      remote->eventLine(
          R"({"t":"2026-12-23T18:31:22.123Z","ms":5.5,"event":"valve","valve":1,"source":"manual"})");
      // The condition is never true: this only turns the event loop for 20 ms, so that the server
      // can take the connection, answer the subscription and send the event.
      waitUntil([] { return false; }, std::chrono::milliseconds(20));
      out += watch.readAllStandardOutput().toStdString();
      return !out.empty();
    }));
    // Ending the remote control closes the connection, which the watch takes as a normal end with
    // code 0.
    remote.reset();
    EXPECT_TRUE(waitUntil([&] { return watch.state() == QProcess::NotRunning; }));
    EXPECT_EQ(watch.exitCode(), 0);
    // Several copies of the event may have arrived by now, so only the first line is compared.
    const std::string first = out.substr(0, out.find('\n'));
    // Both forms keep the record's order of keys.
    if (asJson) {
      EXPECT_EQ(
          first,
          R"({"t":"2026-12-23T18:31:22.123Z","ms":5.5,"event":"valve","valve":1,"source":"manual"})");
    } else {
      // The text form puts the time and the kind first without their keys and leaves out `ms`.
      EXPECT_EQ(first, "2026-12-23T18:31:22.123Z valve valve=1 source=manual");
    }
  }
}

} // namespace
} // namespace tavelor
