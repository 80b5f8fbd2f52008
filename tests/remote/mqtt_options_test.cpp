#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "helpers/temp_dir.h"
#include "remote/mqtt_credentials.h"
#include "remote/mqtt_options.h"
#include "remote/outbox.h"

namespace tavelor {
namespace {

using testing::TempDir;

struct Parsed {
  MqttOptions options;
  std::string error;
};

// The program's own loop, as the lead's argument parsing will run it.
Parsed parse(const std::vector<std::string> &args, const std::string &folder = "/srv/hplc") {
  Parsed p;
  for (std::size_t i = 0; i < args.size();) {
    const MqttOptionStep step = takeMqttOption(args, i, p.options);
    if (!step.error.empty() || step.used == 0) {
      p.error = step.used == 0 ? "not ours: " + args[i] : step.error;
      return p;
    }
    i += step.used;
  }
  p.error = finishMqttOptions(p.options, folder);
  return p;
}

TEST(MqttOptions, UrlsGiveHostPortAndTls) {
  const struct {
    std::vector<std::string> args;
    const char *host;
    int port;
    bool tls;
  } cases[] = {
      {{"--mqtt", "mqtt://broker.lab"}, "broker.lab", 1883, false},
      {{"--mqtt=mqtt://broker.lab:1884/"}, "broker.lab", 1884, false},
      {{"--mqtt", "mqtts://broker.lab"}, "broker.lab", 8883, true},
      {{"--mqtt", "mqtts://10.0.0.2:9000", "--mqtt-cafile", "/etc/lab/ca.pem"},
       "10.0.0.2",
       9000,
       true},
      {{"--mqtt", "mqtt://[::1]:2000"}, "::1", 2000, false},
  };
  for (const auto &c : cases) {
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.error, "") << c.args[0];
    EXPECT_EQ(p.options.host, c.host);
    EXPECT_EQ(p.options.port, c.port);
    EXPECT_EQ(p.options.tls, c.tls);
  }
}

TEST(MqttOptions, UsageErrorsSayWhatIsWrong) {
  const std::pair<std::vector<std::string>, const char *> cases[] = {
      {{"--mqtt"}, "needs a value"},
      {{"--mqtt="}, "needs a value"},
      {{"--mqtt", "http://broker"}, "mqtt://HOST"},
      {{"--mqtt", "mqtt://user:secret@broker"}, "never on the command line"},
      {{"--mqtt", "mqtt://broker:0"}, "port"},
      {{"--mqtt", "mqtt://broker:65536"}, "port"},
      {{"--mqtt", "mqtt://broker:"}, "port"},
      {{"--mqtt", "mqtt://bro ker"}, "host"},
      {{"--mqtt", "mqtt://[::1"}, "]"},
      {{"--station", "lab/3", "--mqtt", "mqtt://b"}, "--station"},
      {{"--station", "bench3"}, "need --mqtt"},
      {{"--mqtt", "mqtt://b", "--mqtt-cafile", "ca.pem"}, "mqtts://"},
      {{"--mqtt", "mqtts://b", "--mqtt-cert", "c.pem"}, "go together"},
      {{"--mqtt", "mqtt://b", "--mqtt-commands"}, "--mqtt-credentials"},
      {{"--mqtt-prefix", "lab2"}, "need --mqtt"},
      {{"--mqtt", "mqtt://b", "--mqtt-prefix", "lab2/"}, "--mqtt-prefix"},
      {{"--mqtt", "mqtt://b", "--mqtt-prefix", "/lab2"}, "--mqtt-prefix"},
      {{"--mqtt", "mqtt://b", "--mqtt-prefix", "lab2//hplc"}, "--mqtt-prefix"},
      {{"--mqtt", "mqtt://b", "--mqtt-prefix", "lab+"}, "--mqtt-prefix"},
      {{"--mqtt", "mqtt://b", "--mqtt-prefix", "site 2"}, "--mqtt-prefix"},
  };
  for (const auto &[args, why] : cases) {
    const Parsed p = parse(args);
    EXPECT_NE(p.error.find(why), std::string::npos) << args[0] << ": " << p.error;
  }
  MqttOptions untouched;
  EXPECT_EQ(takeMqttOption({"--trace", "x"}, 0, untouched).used, 0u);
}

TEST(MqttOptions, CommandsNeedCredentialsOrAClientCertificate) {
  EXPECT_EQ(
      parse({"--mqtt", "mqtt://b", "--mqtt-commands", "--mqtt-credentials", "/etc/lab/mqtt"}).error,
      "");
  const Parsed certified = parse(
      {"--mqtt", "mqtts://b", "--mqtt-commands", "--mqtt-cert", "c.pem", "--mqtt-key", "k.pem"});
  EXPECT_EQ(certified.error, "");
  EXPECT_TRUE(certified.options.commands);
}

TEST(MqttOptions, TheStationDefaultsToHostAndFolderAsOneTopicLevel) {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(parse({"--mqtt", "mqtt://b"}, "/srv/hplc").options.station,
            topicLevel(std::string(host) + "-hplc"));
  EXPECT_EQ(parse({"--mqtt", "mqtt://b", "--station", "bench3"}).options.station, "bench3");
  // Letters, digits, '_' and '-' only, as a client id and every ACL pattern take them.
  EXPECT_EQ(parse({"--mqtt", "mqtt://b", "--station", "HPLC 3.a\xC3\xA9"}).options.station,
            "HPLC_3_a__");
  EXPECT_EQ(parse({"--mqtt", "mqtt://b"}, "/srv/r\xC3\xBC"
                                          "ck.lab")
                .options.station.find_first_not_of(
                    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"),
            std::string::npos);
  EXPECT_EQ(topicLevel("a/b+c#d\te"), "a_b_c_d_e");
}

TEST(MqttOptions, ThePrefixIsOneOrMoreTopicLevels) {
  EXPECT_EQ(parse({"--mqtt", "mqtt://b"}).options.prefix, "tavelor");
  EXPECT_EQ(parse({"--mqtt", "mqtt://b", "--mqtt-prefix", "site-2/lab_4"}).options.prefix,
            "site-2/lab_4");
}

void writeFile(const std::string &path, const std::string &text, mode_t mode) {
  std::ofstream(path) << text;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(MqttCredentials, ReadOnlyFromAFileOnlyItsOwnerMayRead) {
  TempDir dir;
  const std::string path = dir.file("mqtt");
  writeFile(path, "station3:pa:ss word\r\nignored\n", 0600);
  const auto good = readMqttCredentials(path);
  ASSERT_TRUE(good.credentials) << good.error;
  EXPECT_EQ(good.credentials->username, "station3");
  EXPECT_EQ(good.credentials->password, "pa:ss word");
  writeFile(path, "station3:secret", 0400);
  EXPECT_EQ(readMqttCredentials(path).credentials->password, "secret");

  for (const mode_t mode : {0640, 0604, 0620, 0660}) {
    writeFile(path, "station3:secret", mode);
    const auto refused = readMqttCredentials(path);
    EXPECT_FALSE(refused.credentials) << std::oct << mode;
    EXPECT_NE(refused.error.find("chmod 600"), std::string::npos);
    EXPECT_EQ(refused.error.find("secret"), std::string::npos);
  }
  for (const char *text : {"no colon", ":nameless", ""}) {
    writeFile(path, text, 0600);
    EXPECT_FALSE(readMqttCredentials(path).credentials) << text;
  }
  EXPECT_FALSE(readMqttCredentials(dir.file("missing")).credentials);
  EXPECT_NE(readMqttCredentials(dir.path()).error.find("not a regular file"), std::string::npos);
}

TEST(Outbox, KeepsTheNewestAndSaysHowManyWereLostBeforeTheNext) {
  Outbox box(3);
  for (int i = 1; i <= 5; ++i)
    box.push({"ev", std::to_string(i), false, {}});
  EXPECT_EQ(box.droppedTotal(), 2u);
  std::vector<std::string> out;
  while (auto m = box.pop("tavelor/s/event"))
    out.push_back(m->topic + " " + m->payload);
  EXPECT_EQ(out, (std::vector<std::string>{R"(tavelor/s/event {"event":"gap","lost":2})", "ev 3",
                                           "ev 4", "ev 5"}));
  box.push({"ev", "6", false, {}});
  EXPECT_EQ(box.pop("e")->payload, "6"); // the gap was told once
}

} // namespace
} // namespace tavelor
