#include "platform/run_presence.h"

#include <windows.h>

#include <mutex>
#include <set>
#include <string>

#include "platform/environment.h"
#include "platform/windows/owned_handle.h"

namespace korvant::platform {
namespace {

// Global: the runs of every session of a Remote Desktop server see each other's.
std::string MutexName(std::string_view name) {
  return "Global\\KorvantUploader-run-" + std::string(name);
}

// The presences this process shows. A mutex's owning thread acquires it again at once, so waiting
// on our own would read it as free: those are answered from here.
struct OwnPresences {
  std::mutex guard;
  std::set<std::string, std::less<>> names;
};

OwnPresences& Own() {
  static OwnPresences own;
  return own;
}

}  // namespace

RunPresence::RunPresence(std::string_view name) {
  // Owned by this run: when it dies with it, the mutex is abandoned.
  const HANDLE mutex = ::CreateMutexA(nullptr, TRUE, MutexName(name).c_str());
  if (mutex && ::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);  // someone else's: shows nothing of ours
    return;
  }
  if (!mutex) return;
  native_ = reinterpret_cast<std::intptr_t>(mutex);
  name_ = name;
  const std::lock_guard<std::mutex> hold(Own().guard);
  Own().names.insert(name_);
}

RunPresence::~RunPresence() {
  LetGo();
}

void RunPresence::LetGo() {
  if (!Shown()) return;
  const auto mutex = reinterpret_cast<HANDLE>(native_);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
  native_ = kNone;
  const std::lock_guard<std::mutex> hold(Own().guard);
  Own().names.erase(name_);
}

bool RunPresenceGone(std::string_view name) {
  {
    const std::lock_guard<std::mutex> hold(Own().guard);
    if (Own().names.contains(name)) return false;
  }
  const OwnedHandle mutex(::OpenMutexA(SYNCHRONIZE, FALSE, MutexName(name).c_str()));
  if (!mutex.Valid()) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  const DWORD waited = ::WaitForSingleObject(mutex.Get(), 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    ::ReleaseMutex(mutex.Get());
    return true;
  }
  return false;
}

std::string UserSessionName() {
  // Test builds play several sessions of one machine in one Wine prefix.
  if constexpr (KORVANT_STORE_OVERRIDES) {
    std::string played;
    for (const char c : EnvironmentValue("KORVANT_SESSION").value_or("")) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) played += c;
    }
    if (!played.empty()) return played;
  }
  DWORD session = 0;
  if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return "s";
  return "s" + std::to_string(session);
}

}  // namespace korvant::platform
