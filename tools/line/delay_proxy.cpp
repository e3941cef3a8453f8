// A line between a workstation and the store, on loopback: a TCP relay that holds every byte for a
// fixed time in each direction (10 ms each way gives a 20 ms round trip), can carry at most a
// given rate in each direction, and can stall, cut or lose the far end on cue. Tests take their
// durations and their faults from it, never from the machine's speed; the benchmarks take their
// lines from it.
//
//   korvant_delay_proxy <target port> <one-way delay ms> <lifetime s> [<log file>] [options]
//
//   --rate-up RATE, --rate-down RATE
//       the most the line carries towards the store (up) or back (down), shared by all its
//       connections: bytes per second, or with a unit: 512k, 4M (bytes), 20mbit, 1gbit (bits)
//   --at up|down:BYTES:ACTION
//       once BYTES have passed in that direction, all connections together, counted from the
//       start (may be given more than once; each happens once):
//         cut          every open connection is reset; new ones are relayed as before
//         freeze[=S]   nothing passes, for S seconds or until SIGUSR2; connections stay open
//         outage[=S]   open connections are cut and new ones refused, for S seconds or for good
//
// Signals: SIGUSR1 freezes the line, SIGUSR2 ends a freeze or an outage, SIGHUP cuts every open
// connection, SIGTERM ends the relay.
//
// Listens on 127.0.0.1 at a free port, prints "port=<n>" on its first line, then one line per
// thing that happens to the line ("cut", "freeze", "thaw", "outage", "back"), and relays each
// connection to 127.0.0.1:<target port>. It ends by itself after <lifetime s>, whatever is open,
// so a run that is interrupted leaves nothing behind for long. Only loopback addresses are used.
// With a log file, every block read from either side becomes one line
//   <microseconds since start> <connection> up|down <bytes>
// (up: client to server), so the round trips a transfer waits on can be counted afterwards.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "delayed_pipe.h"
#include "line_state.h"
#include "token_bucket.h"

namespace {

using korvant::line::DelayedPipe;
using korvant::line::LineState;
using korvant::line::TokenBucket;
using Clock = std::chrono::steady_clock;
const Clock::time_point kStart = Clock::now();

[[noreturn]] void Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "korvant_delay_proxy: %s\n", problem);
  std::fprintf(stderr,
               "usage: korvant_delay_proxy <target port> <one-way delay ms> <lifetime s> "
               "[<log file>] [--rate-up RATE] [--rate-down RATE] "
               "[--at up|down:BYTES:cut|freeze[=S]|outage[=S]]...\n");
  std::exit(2);
}

// What the relay says on its standard output, whole lines only.
void Say(const char* what) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::printf("%s\n", what);
  std::fflush(stdout);
}

// The arrival log; lines from all relays, whole lines only.
class ArrivalLog {
 public:
  void Open(const char* path) { file_ = std::fopen(path, "w"); }
  bool IsOpen() const { return file_ != nullptr; }
  // Relays may still be running at exit: they find the file closed, never half closed.
  ~ArrivalLog() {
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
  }
  void Arrived(int connection, const char* direction, std::size_t bytes) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - kStart).count();
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) return;
    std::fprintf(file_, "%lld %d %s %zu\n", static_cast<long long>(micros), connection, direction,
                 bytes);
    std::fflush(file_);
  }

 private:
  std::FILE* file_ = nullptr;
  std::mutex mutex_;
};

// One socket, closed once by whoever lets go of it last.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A relayed connection: both sockets and both directions' pipes.
struct Connection {
  std::shared_ptr<Socket> client;
  std::shared_ptr<Socket> server;
  std::shared_ptr<DelayedPipe> up;
  std::shared_ptr<DelayedPipe> down;
  std::atomic<bool> cut{false};

  // Reset, as a line that drops: what is queued is lost, and the sockets close with a reset.
  void Cut() {
    cut = true;
    up->Break();
    down->Break();
    const linger reset{1, 0};
    for (const auto& socket : {client, server}) {
      setsockopt(socket->fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      shutdown(socket->fd(), SHUT_RDWR);  // wakes whoever waits in recv or send
    }
  }
};

// Something that happens once, when a direction's byte count passes a mark.
struct Event {
  bool up = true;
  std::uint64_t bytes = 0;
  enum class Action { kCut, kFreeze, kOutage } action = Action::kCut;
  std::optional<LineState::Seconds> lasting;
  bool fired = false;
};

struct Line {
  std::chrono::milliseconds delay{0};
  std::unique_ptr<TokenBucket> upRate;
  std::unique_ptr<TokenBucket> downRate;
  LineState state;
  ArrivalLog arrivals;

  std::mutex mutex;  // guards the connections, the counts and the events
  std::vector<std::weak_ptr<Connection>> connections;
  std::uint64_t upBytes = 0;
  std::uint64_t downBytes = 0;
  std::vector<Event> events;

  void CutAll() {
    std::vector<std::shared_ptr<Connection>> open;
    {
      std::lock_guard lock(mutex);
      for (const auto& weak : connections) {
        if (auto connection = weak.lock()) open.push_back(std::move(connection));
      }
      connections.clear();
    }
    for (const auto& connection : open) connection->Cut();
  }

  void Do(const Event& event) {
    switch (event.action) {
      case Event::Action::kCut:
        Say("cut");
        CutAll();
        break;
      case Event::Action::kFreeze:
        Say("freeze");
        state.Freeze(event.lasting);
        break;
      case Event::Action::kOutage:
        Say("outage");
        state.Outage(event.lasting);
        CutAll();
        break;
    }
  }

  // Counts what passed and does what is due.
  void Passed(bool up, std::size_t bytes) {
    std::vector<Event> due;
    {
      std::lock_guard lock(mutex);
      const std::uint64_t total = (up ? upBytes : downBytes) += bytes;
      for (Event& event : events) {
        if (!event.fired && event.up == up && total >= event.bytes) {
          event.fired = true;
          due.push_back(event);
        }
      }
    }
    for (const Event& event : due) Do(event);
  }
};
Line line;

bool WriteAll(int fd, const std::vector<char>& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    line.state.WaitWhileFrozen();
    const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// One direction of one connection: a reader that takes what the line's rate allows and stamps it,
// and a writer that passes it on when it is due. Both own the sockets they use, so the last
// thread out closes them.
void Relay(const std::shared_ptr<Connection>& connection, bool up, int number) {
  const auto from = up ? connection->client : connection->server;
  const auto to = up ? connection->server : connection->client;
  const auto pipe = up ? connection->up : connection->down;
  std::thread([connection, from, to, pipe] {
    for (;;) {
      std::vector<char> block = pipe->Pop();
      if (block.empty()) break;
      if (!WriteAll(to->fd(), block)) {
        pipe->Break();
        shutdown(from->fd(), SHUT_RD);
        return;
      }
    }
    if (!connection->cut) shutdown(to->fd(), SHUT_WR);
  }).detach();
  std::thread([connection, from, pipe, up, number] {
    TokenBucket& rate = up ? *line.upRate : *line.downRate;
    const std::size_t portion = rate.Portion(256 * 1024);
    for (;;) {
      line.state.WaitWhileFrozen();
      std::vector<char> block(portion);
      const ssize_t n = recv(from->fd(), block.data(), block.size(), 0);
      if (n <= 0) break;
      rate.Pay(static_cast<std::size_t>(n));
      line.arrivals.Arrived(number, up ? "up" : "down", static_cast<std::size_t>(n));
      block.resize(static_cast<std::size_t>(n));
      line.Passed(up, block.size());
      if (connection->cut || !pipe->Push(std::move(block))) return;
    }
    pipe->End();
  }).detach();
}

int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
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

void NoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A listening socket on 127.0.0.1 at `port` (0: a free one, which `port` then holds).
int Listen(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 128) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

long Number(const std::string& text, long low, long high) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < low || value > high) {
    Usage((text + " is not a number in " + std::to_string(low) + ".." + std::to_string(high))
              .c_str());
  }
  return value;
}

// "4M", "512k", "20mbit", "1gbit" or plain bytes per second.
std::uint64_t Rate(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  const std::string unit = end;
  double factor = 0;
  if (unit.empty()) factor = 1;
  if (unit == "k") factor = 1e3;
  if (unit == "M") factor = 1e6;
  if (unit == "G") factor = 1e9;
  if (unit == "kbit") factor = 1e3 / 8;
  if (unit == "mbit") factor = 1e6 / 8;
  if (unit == "gbit") factor = 1e9 / 8;
  if (end == text.c_str() || factor == 0 || !(value >= 0)) {
    Usage(("the rate " + text + " is not a rate (4M, 512k, 20mbit, 1gbit)").c_str());
  }
  return static_cast<std::uint64_t>(value * factor);
}

// "up:20000000:freeze=5"
Event ParseEvent(const std::string& text) {
  const auto first = text.find(':');
  const auto second = text.find(':', first == std::string::npos ? first : first + 1);
  if (first == std::string::npos || second == std::string::npos) {
    Usage(("the event " + text + " is not DIRECTION:BYTES:ACTION").c_str());
  }
  Event event;
  const std::string direction = text.substr(0, first);
  if (direction != "up" && direction != "down") Usage(("no direction " + direction).c_str());
  event.up = direction == "up";
  event.bytes =
      static_cast<std::uint64_t>(Number(text.substr(first + 1, second - first - 1), 0, 1L << 50));
  std::string action = text.substr(second + 1);
  if (const auto equals = action.find('='); equals != std::string::npos) {
    char* end = nullptr;
    const std::string seconds = action.substr(equals + 1);
    const double value = std::strtod(seconds.c_str(), &end);
    if (seconds.empty() || *end != '\0' || !(value > 0)) {
      Usage(("the time in " + text + " is not a number of seconds").c_str());
    }
    event.lasting = LineState::Seconds(value);
    action.resize(equals);
  }
  if (action == "cut" && !event.lasting) {
    event.action = Event::Action::kCut;
  } else if (action == "freeze") {
    event.action = Event::Action::kFreeze;
  } else if (action == "outage") {
    event.action = Event::Action::kOutage;
  } else {
    Usage(("no action " + text.substr(second + 1) + " (cut, freeze[=S], outage[=S])").c_str());
  }
  return event;
}

// Signals come to this thread alone, as orders for the line.
void HandleSignals(sigset_t signals) {
  std::thread([signals] {
    for (;;) {
      int signal = 0;
      if (sigwait(&signals, &signal) != 0) continue;
      if (signal == SIGUSR1) {
        Say("freeze");
        line.state.Freeze(std::nullopt);
      } else if (signal == SIGUSR2) {
        Say("thaw");
        line.state.EndFreeze();
        line.state.EndOutage();
      } else if (signal == SIGHUP) {
        Say("cut");
        line.CutAll();
      } else {
        std::_Exit(0);  // open relays end with the process
      }
    }
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::uint64_t rateUp = 0, rateDown = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--", 0) != 0) {
      positional.push_back(argument);
      continue;
    }
    if (i + 1 >= argc) Usage((argument + " wants a value").c_str());
    const std::string value = argv[++i];
    if (argument == "--rate-up") {
      rateUp = Rate(value);
    } else if (argument == "--rate-down") {
      rateDown = Rate(value);
    } else if (argument == "--at") {
      line.events.push_back(ParseEvent(value));
    } else {
      Usage(("unknown option " + argument).c_str());
    }
  }
  if (positional.size() != 3 && positional.size() != 4) Usage(nullptr);
  if (positional.size() == 4) {
    line.arrivals.Open(positional[3].c_str());
    if (!line.arrivals.IsOpen()) {
      std::perror(positional[3].c_str());
      return 1;
    }
  }
  const int target = static_cast<int>(Number(positional[0], 1, 65535));
  line.delay = std::chrono::milliseconds(Number(positional[1], 0, 1000));
  const auto deadline = Clock::now() + std::chrono::seconds(Number(positional[2], 1, 24 * 3600));
  line.upRate = std::make_unique<TokenBucket>(rateUp);
  line.downRate = std::make_unique<TokenBucket>(rateDown);

  // Every thread started from here on leaves these signals to the one that waits for them.
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGUSR1, SIGUSR2, SIGHUP, SIGTERM, SIGINT}) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  HandleSignals(signals);

  int port = 0;
  int listener = Listen(port);
  if (listener < 0) {
    std::perror("korvant_delay_proxy: cannot listen on 127.0.0.1");
    return 1;
  }
  Say(("port=" + std::to_string(port)).c_str());

  int connections = 0;
  while (Clock::now() < deadline) {
    // In an outage nobody listens, so a connection is refused; afterwards the same port again.
    const bool outage = line.state.InOutage();
    if (outage && listener >= 0) {
      close(listener);
      listener = -1;
    } else if (!outage && listener < 0) {
      listener = Listen(port);
      if (listener >= 0) Say("back");
    }
    if (listener < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, 100) <= 0) continue;
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    auto clientSocket = std::make_shared<Socket>(client);
    if (line.state.InOutage()) {
      // The outage began while this one waited to be taken: it is refused like those after it.
      const linger reset{1, 0};
      setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      continue;
    }
    const int server = ConnectLoopback(target);
    if (server < 0) continue;  // the client sees its connection closed
    NoDelay(client);
    NoDelay(server);
    auto connection = std::make_shared<Connection>();
    connection->client = std::move(clientSocket);
    connection->server = std::make_shared<Socket>(server);
    connection->up = std::make_shared<DelayedPipe>(line.delay);
    connection->down = std::make_shared<DelayedPipe>(line.delay);
    {
      std::lock_guard lock(line.mutex);
      std::erase_if(line.connections, [](const auto& weak) { return weak.expired(); });
      line.connections.push_back(connection);
    }
    ++connections;
    Relay(connection, true, connections);
    Relay(connection, false, connections);
  }
  std::fflush(stdout);
  std::_Exit(0);  // open relays end with the process
}
