/*
 * Makes a temporary folder for one test, hands out files and subfolders inside it, and takes them
 * away again on destruction. File() and Folder() record each path they create, and the destructor
 * deletes just those, then the folder itself. Anything a test writes by another route must be
 * deleted before that, because Windows refuses to remove a folder that is not empty.
 */
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace korvant::testing {

// A folder of its own under the temporary folder, removed with what it holds.
class ScratchFolder {
 public:
  ScratchFolder() {
    char base[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, base);
    static int made = 0;
    // The process id keeps test programs running at the same time apart, the counter the folders
    // within one.
    path_ = std::string(base) + "korvant-ui-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(++made);
    ::CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~ScratchFolder() {
    for (const std::string& file : files_) ::DeleteFileA(file.c_str());
    // Last made goes first, so a folder nested in an earlier one is gone before its parent.
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
      ::RemoveDirectoryA(folder->c_str());
    }
    ::RemoveDirectoryA(path_.c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string Folder(const std::string& name) {
    folders_.push_back(path_ + "\\" + name);
    ::CreateDirectoryA(folders_.back().c_str(), nullptr);
    return folders_.back();
  }
  std::string File(const std::string& name) {
    files_.push_back(path_ + "\\" + name);
    // Opened without sharing, so the handle is closed at once to let the test use the file.
    const HANDLE file = ::CreateFileA(files_.back().c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    return files_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> folders_;
  std::vector<std::string> files_;
};

}  // namespace korvant::testing
