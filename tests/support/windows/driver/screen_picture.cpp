#include "screen_picture.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace korvant::driver {

bool TakeScreenPicture(const std::string& linuxFile, bool wait) {
  // An older picture of the same name would be taken for this one.
  const std::string seen = "Z:" + linuxFile;
  ::DeleteFileA(seen.c_str());
  std::string line = "/bin/sh -c \"import -window root png:'" + linuxFile + ".part' && mv '" +
                     linuxFile + ".part' '" + linuxFile + "'\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  if (!wait) return true;
  // Wine neither waits for a Linux program nor learns its end: the file tells.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::GetFileAttributesA(seen.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace korvant::driver
