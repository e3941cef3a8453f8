#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvant::platform {

// A sign, seen by every process of this machine whatever its user or session, that a run is alive:
// shown from its making until it is let go or the process ends, however it ends (killed, the
// session logged off). Named by the run's own unique name. Windows: a named mutex in the Global
// namespace, owned by the run; Linux: a socket bound to a name of the abstract namespace.
class RunPresence {
 public:
  RunPresence() = default;
  explicit RunPresence(std::string_view name);
  ~RunPresence();
  RunPresence(const RunPresence&) = delete;
  RunPresence& operator=(const RunPresence&) = delete;

  bool Shown() const { return native_ != kNone; }
  void LetGo();

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t native_ = kNone;  // the host's handle or descriptor
  std::string name_;              // while shown
};

// True only when it is proven that no process of this machine shows a presence of this name: its
// run ended or died (Windows: the mutex is gone, abandoned or free). False while one does, and
// whenever that cannot be told (a mutex of another user that we may not open).
bool RunPresenceGone(std::string_view name);

// This user session of the machine, as letters and digits: what the runs of one session share and
// those of other sessions (other users of a Remote Desktop server) do not.
std::string UserSessionName();

}  // namespace korvant::platform
