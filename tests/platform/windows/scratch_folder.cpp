/*
 * Makes and removes a separate folder for each ScratchFolder, and holds the helpers that fill it
 * and read files back. Write goes through the standard library, WriteDeep through the wide Windows
 * functions with paths from LongWidePath. The destructor takes the wide way as well, so that it
 * can remove what WriteDeep made.
 */
#include "scratch_folder.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/windows/wide_path.h"

namespace korvant::testing {
namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  // Shared by all objects in the process, so folders alive together differ in name: process 4120
  // makes korvant-test-4120-0, then korvant-test-4120-1.
  static std::atomic<int> counter{0};
  char temporary[MAX_PATH + 1] = {};
  ::GetTempPathA(sizeof temporary, temporary);
  path_ = std::string(temporary) + "korvant-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
          std::to_string(counter++);
  // Windows uses process ids again, so a folder left by a run that was cut short can bear this
  // very name; it is emptied away first.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

namespace {

// Removes a folder with everything in it by the wide functions, which take names of any length.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  // An open search holds a handle on the folder, so it is closed before the last RemoveDirectoryW,
  // which also needs the folder to be empty.
  const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following these two would send the recursion round the same folder and up into its parent.
      if (name == L"." || name == L"..") continue;
      // The attributes are reset before the deletion, because Windows refuses to delete a
      // read-only file.
      const std::wstring path = folder + L"\\" + name;
      ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      // A link or junction to a folder is removed as a link and not entered, since its target may
      // lie outside the scratch folder.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
          (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        RemoveTree(path);
      } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::RemoveDirectoryW(path.c_str());
      } else {
        ::DeleteFileW(path.c_str());
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

ScratchFolder::~ScratchFolder() {
  RemoveTree(platform::LongWidePath(path_).native());
}

bool ScratchFolder::HoldsWindows1252Names() const {
  const std::string name = At("name-\xEB");
  if (!::CreateDirectoryA(name.c_str(), nullptr)) return false;
  ::RemoveDirectoryA(name.c_str());
  return true;
}

std::string ScratchFolder::Write(std::string_view relative, std::string_view content) const {
  const std::string path = At(relative);
  fs::create_directories(fs::path(path).parent_path());
  // Binary mode keeps "\n" as one byte, so the file holds exactly `content`.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  return path;
}

std::string ScratchFolder::WriteDeep(std::string_view relative, std::string_view content) const {
  const std::string path = At(relative);
  // The search starts behind the scratch folder and its separator. For "a\b\f.txt" it makes "a",
  // then "a\b", and leaves the last part to CreateFileW. A folder that exists already does not
  // stop the loop.
  for (auto separator = path.find('\\', path_.size() + 1); separator != std::string::npos;
       separator = path.find('\\', separator + 1)) {
    ::CreateDirectoryW(platform::LongWidePath(path.substr(0, separator)).c_str(), nullptr);
  }
  const HANDLE file = ::CreateFileW(platform::LongWidePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // An empty path tells the caller that the file could not be made.
  if (file == INVALID_HANDLE_VALUE) return {};
  DWORD written = 0;
  ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  ::CloseHandle(file);
  return path;
}

// A file that is missing or cannot be opened gives an empty string, just as an empty file does.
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
  // The result has no "\" at its end, so callers add one before a file name.
  return own.substr(0, own.find_last_of('\\'));
}

}  // namespace korvant::testing
