#pragma once
// A real mosquitto broker for one test: its own folder, a free loopback port, persistence (so a
// persistent subscriber's session outlives a kill), started and killed at will. Clients log in
// with a password file, or, with `tls`, with client certificates of the test's own authority.
// With an access list the watcher may only read, and the operator may publish commands too.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "helpers/temp_dir.h"
#include "remote/loopback_socket.h"

namespace tavelor::testing {

class MqttBroker {
public:
  static constexpr const char *kUser = "station";
  static constexpr const char *kPassword = "s3cret:pass";
  static constexpr const char *kWatcher = "watcher";
  static constexpr const char *kWatcherPassword = "looking";
  static constexpr const char *kOperator = "operator";
  static constexpr const char *kOperatorPassword = "driving";

  enum class Access { kAnyUser, kAccessList };

  explicit MqttBroker(bool tls = false, Access access = Access::kAnyUser) : port_(freePort()) {
    const passwd *me = ::getpwuid(::geteuid());
    std::ofstream conf(dir_.file("mosquitto.conf"));
    conf << "listener " << port_ << " 127.0.0.1\n"
         << "allow_anonymous false\n";
    if (tls) {
      makeCertificates();
      conf << "cafile " << caFile() << "\ncertfile " << dir_.file("server.crt") << "\nkeyfile "
           << dir_.file("server.key")
           << "\nrequire_certificate true\nuse_identity_as_username true\n";
    } else {
      const std::string passwords = dir_.file("passwd");
      run({"mosquitto_passwd", "-b", "-c", passwords, kUser, kPassword});
      run({"mosquitto_passwd", "-b", passwords, kWatcher, kWatcherPassword});
      run({"mosquitto_passwd", "-b", passwords, kOperator, kOperatorPassword});
      ::chmod(passwords.c_str(), 0600);
      conf << "password_file " << passwords << "\n";
    }
    if (access == Access::kAccessList) {
      const std::string acl = dir_.file("acl");
      std::ofstream(acl) << "user " << kUser << "\ntopic readwrite tavelor/#\n"
                         << "user " << kWatcher << "\ntopic read tavelor/#\n"
                         << "user " << kOperator
                         << "\ntopic read tavelor/#\ntopic write tavelor/+/cmd\n";
      ::chmod(acl.c_str(), 0600);
      conf << "acl_file " << acl << "\n";
    }
    conf << "persistence true\n"
         << "persistence_location " << dir_.path() << "/\n"
         << "autosave_on_changes true\nautosave_interval 1\n"
         << "user " << (me ? me->pw_name : "root") << "\n"
         << "log_dest file " << dir_.file("broker.log") << "\n";
    std::ofstream(dir_.file("credentials")) << kUser << ":" << kPassword << "\n";
    ::chmod(dir_.file("credentials").c_str(), 0600);
  }
  ~MqttBroker() { kill(SIGKILL); }
  MqttBroker(const MqttBroker &) = delete;
  MqttBroker &operator=(const MqttBroker &) = delete;

  int port() const { return port_; }
  std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }
  std::string tlsUrl() const { return "mqtts://127.0.0.1:" + std::to_string(port_); }
  std::string caFile() const { return dir_.file("ca.crt"); }
  // A client certificate and key whose common name is `name`, signed by the broker's authority.
  std::pair<std::string, std::string> clientCertificate(const std::string &name) const {
    const std::string cert = dir_.file(name + ".crt"), key = dir_.file(name + ".key");
    certificate("/CN=" + name, cert, key, {"-CA", caFile(), "-CAkey", dir_.file("ca.key")});
    return {cert, key};
  }
  std::string credentialsFile() const { return dir_.file("credentials"); }
  std::string databaseFile() const { return dir_.file("mosquitto.db"); }

  // Starts the broker and waits, against a deadline, until it takes connections.
  bool start() {
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string conf = dir_.file("mosquitto.conf");
      ::execlp("mosquitto", "mosquitto", "-c", conf.c_str(), static_cast<char *>(nullptr));
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (accepts())
        return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::yield();
    }
    return false;
  }

  void kill(int signal) {
    if (pid_ <= 0)
      return;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

private:
  static void certificate(const std::string &subject, const std::string &cert,
                          const std::string &key, std::vector<std::string> more) {
    std::vector<std::string> args{
        "openssl", "req",   "-x509", "-newkey", "ec",    "-pkeyopt", "ec_paramgen_curve:prime256v1",
        "-nodes",  "-days", "2",     "-subj",   subject, "-keyout",  key,
        "-out",    cert};
    args.insert(args.end(), more.begin(), more.end());
    run(args);
  }

  void makeCertificates() const {
    certificate("/CN=Tavelor test authority", caFile(), dir_.file("ca.key"), {});
    certificate(
        "/CN=127.0.0.1", dir_.file("server.crt"), dir_.file("server.key"),
        {"-CA", caFile(), "-CAkey", dir_.file("ca.key"), "-addext", "subjectAltName=IP:127.0.0.1"});
  }

  static int freePort() {
    int port = 0;
    ::close(loopbackSocket(port));
    return port;
  }

  bool accepts() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
  }

  static void run(std::vector<std::string> args) {
    const pid_t child = ::fork();
    if (child == 0) {
      std::vector<char *> argv;
      for (auto &a : args)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, 2);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
  }

  TempDir dir_{"tavelor-broker"};
  int port_;
  pid_t pid_ = -1;
};

} // namespace tavelor::testing
