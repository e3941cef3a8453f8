#include "platform/run_presence.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/environment.h"
#include "platform/linux/file_descriptor.h"

namespace korvant::platform {
namespace {

// A name of the abstract namespace: it exists exactly as long as a socket is bound to it, and the
// kernel unbinds it when the last descriptor closes, however the process ends.
bool Bind(int fd, std::string_view name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string full = "korvant-run/" + std::string(name);
  const std::size_t length = std::min(full.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, full.data(), length);
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&address),
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length)) == 0;
}

}  // namespace

RunPresence::RunPresence(std::string_view name) {
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.Valid() && Bind(fd.Get(), name)) {
    native_ = fd.Release();
    name_ = name;
  }
}

RunPresence::~RunPresence() {
  LetGo();
}

void RunPresence::LetGo() {
  if (Shown()) ::close(static_cast<int>(native_));
  native_ = kNone;
  name_.clear();
}

bool RunPresenceGone(std::string_view name) {
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Bound by us for a moment: nobody else had it. Refused as in use: its run lives.
  return fd.Valid() && Bind(fd.Get(), name);
}

std::string UserSessionName() {
  // The tests start the runs of several sessions from one process.
  std::string name;
  for (const char c : EnvironmentValue("KORVANT_SESSION").value_or("")) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
  }
  if (!name.empty()) return name;
  return "s" + std::to_string(::getuid()) + "x" + std::to_string(::getsid(0));
}

}  // namespace korvant::platform
