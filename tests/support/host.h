#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace korvant::testing {

// What the tests need from the machine they run on where the hosts differ. The Windows tests run
// under Wine on the Linux machine that also runs the store, and reach its files through drive Z:.

void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

// A path of the Linux machine (as the store's settings give them, UTF-8) as the tests open it.
std::filesystem::path LinuxPath(const std::string& path);

// A name in UTF-8 (as the store keeps names) as a path component on either host.
inline std::filesystem::path Utf8Name(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// False where file names are Linux ones, true where they are Windows ones, which hold no < > | * "
// ? or control character: a test's local files can only have names its host allows.
bool HostNamesAreWindowsNames();

// Runs a command of the Linux machine's shell and waits for its end; its exit status, or -1 when it
// could not be run.
int RunLinuxShell(const std::string& command);

// Writes a file of the Linux machine with the given mode, making its folders. Any name the Linux
// machine allows, also ones Windows cannot hold (a "\" in a name, say).
void PutLinuxFile(const std::string& path, const std::string& content, unsigned mode);
// Makes a folder of the Linux machine (and its parents) that every account may write into.
void MakeOpenLinuxFolder(const std::string& path);
// Removes everything in a folder of the Linux machine, also names Windows cannot hold.
void EmptyLinuxFolder(const std::string& path);

// Gives an existing file or folder the host's hidden attribute. On Linux a name with a leading dot
// is hidden already, so the tests give hidden items such names on either host.
void MarkHidden(const std::filesystem::path& path);

// An exclusive lock on a file of the Linux machine (made when missing), held while the object
// lives. Another process asking for it waits, at most `limit`, then gets an exception.
class HeldLinuxFileLock {
 public:
  HeldLinuxFileLock(const std::string& path, std::chrono::seconds limit);
  ~HeldLinuxFileLock();
  HeldLinuxFileLock(const HeldLinuxFileLock&) = delete;
  HeldLinuxFileLock& operator=(const HeldLinuxFileLock&) = delete;

 private:
  std::intptr_t handle_;
};

// A new empty folder of its own for one test, below the temporary folder.
std::filesystem::path MakeTemporaryFolder();

}  // namespace korvant::testing
