/*
 * Gives a test object its own empty folder under the Windows temporary path and deletes it when
 * the object goes, with helpers that write and read files byte for byte and find the running
 * program's folder.
 */
#include "scratch_folder.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace korvant::testing {
namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  char temporary[MAX_PATH + 1] = {};
  ::GetTempPathA(sizeof temporary, temporary);
  path_ = std::string(temporary) + "korvant-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
          std::to_string(counter++);
  // Process ids are reused, so a folder left behind under the same name is cleared first.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

bool ScratchFolder::HoldsWindows1252Names() const {
  // Any failure of CreateDirectoryA counts as no, whatever its cause.
  const std::string name = At("name-\xEB");
  if (!::CreateDirectoryA(name.c_str(), nullptr)) return false;
  ::RemoveDirectoryA(name.c_str());
  return true;
}

std::string ScratchFolder::Write(std::string_view relative, std::string_view content) const {
  const std::string path = At(relative);
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  return path;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

std::string OwnFolder() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string own(path, length);
  return own.substr(0, own.find_last_of('\\'));
}

}  // namespace korvant::testing
