// The line relay: what it carries, how fast at most, and the faults it makes on cue. Durations
// are checked only from below (the relay holds bytes back, so they cannot pass sooner) and within
// generous bounds from above.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int ConnectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The far end: takes one connection at a time and counts what arrives until it closes.
class Sink {
 public:
  Sink() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
    listen(fd_, 8);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int client = accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        std::vector<char> block(1 << 16);
        std::size_t total = 0;
        for (ssize_t n; (n = recv(client, block.data(), block.size(), 0)) > 0;) total += n;
        received_ = total;
        close(client);
      }
    });
  }
  ~Sink() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int Port() const { return port_; }
  std::size_t Received() const { return received_; }

 private:
  int fd_;
  int port_ = 0;
  std::atomic<std::size_t> received_{0};
  std::thread thread_;
};

// The relay as a child process, ended with its scope.
class Relay {
 public:
  Relay(int target, std::vector<std::string> options) {
    std::vector<std::string> arguments = {KORVANT_LINE_RELAY, std::to_string(target), "0", "120"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = fdopen(out[0], "r");
    const std::string first = Line();
    if (first.rfind("port=", 0) == 0) port_ = std::stoi(first.substr(5));
  }
  ~Relay() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    fclose(output_);
  }
  int Port() const { return port_; }
  // The relay's next line of output ("cut", "freeze", ...).
  std::string Line() {
    char text[256] = {};
    if (fgets(text, sizeof text, output_) == nullptr) return "";
    std::string line = text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  void Signal(int signal) const { kill(pid_, signal); }

 private:
  pid_t pid_ = 0;
  FILE* output_ = nullptr;
  int port_ = 0;
};

// Sends `bytes` through the relay and waits until the far end has them all or the connection
// ended; the seconds that took.
double Send(const Relay& relay, const Sink& sink, std::size_t bytes) {
  const auto start = Clock::now();
  const int fd = ConnectTo(relay.Port());
  const std::vector<char> block(1 << 16, 'x');
  for (std::size_t sent = 0; sent < bytes;) {
    const ssize_t n = send(fd, block.data(), std::min(block.size(), bytes - sent), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  char ignored;
  while (recv(fd, &ignored, 1, 0) > 0) {
  }
  close(fd);
  // The far end counts once its side closed too.
  for (int i = 0; i < 200 && sink.Received() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(LineRelay, ALimitedLineTakesAtLeastBytesOverRate) {
  struct Case {
    const char* rate;
    std::size_t bytes;
    double atLeast;
  };
  for (const Case& c : {Case{"2M", 4u << 20, 2.0}, Case{"16mbit", 3u << 20, 1.5}}) {
    Sink sink;
    Relay relay(sink.Port(), {"--rate-up", c.rate});
    const double seconds = Send(relay, sink, c.bytes);
    EXPECT_EQ(sink.Received(), c.bytes) << c.rate;
    EXPECT_GE(seconds, c.atLeast) << c.rate;
    EXPECT_LT(seconds, 60) << c.rate;
  }
}

TEST(LineRelay, ACutAtAMarkEndsTheConnectionWithPartOfTheBytes) {
  Sink sink;
  Relay relay(sink.Port(), {"--rate-up", "8M", "--at", "up:1000000:cut"});
  Send(relay, sink, 4u << 20);
  EXPECT_EQ(relay.Line(), "cut");
  EXPECT_LT(sink.Received(), 4u << 20);
  // The line itself stays: the next connection passes whole.
  Sink second;
  Relay again(second.Port(), {});
  Send(again, second, 1u << 20);
  EXPECT_EQ(second.Received(), 1u << 20);
}

TEST(LineRelay, AFrozenLineHoldsEverythingUntilItThaws) {
  Sink sink;
  Relay relay(sink.Port(), {"--at", "up:100000:freeze=2"});
  const double seconds = Send(relay, sink, 1u << 20);
  EXPECT_EQ(relay.Line(), "freeze");
  EXPECT_EQ(sink.Received(), 1u << 20);
  EXPECT_GE(seconds, 2.0);
  EXPECT_LT(seconds, 60);
}

TEST(LineRelay, AnOutageRefusesConnectionsUntilItEnds) {
  Sink sink;
  Relay relay(sink.Port(), {"--at", "up:1000:outage"});
  Send(relay, sink, 1u << 20);
  EXPECT_EQ(relay.Line(), "outage");
  EXPECT_EQ(ConnectTo(relay.Port()), -1);
  relay.Signal(SIGUSR2);
  EXPECT_EQ(relay.Line(), "thaw");
  EXPECT_EQ(relay.Line(), "back");
  const int fd = ConnectTo(relay.Port());
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
}

}  // namespace
