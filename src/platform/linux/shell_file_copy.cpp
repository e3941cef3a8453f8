/*
 * Copies files and folder trees and creates folders the way the Windows shell does, answering with
 * Windows error codes. ShellFileCopy turns both names into host paths, tells apart a wildcard, a
 * folder and a single file, and passes the work to a Copier. The Copier carries the flags and
 * descends by CopyFolder and CopyEntries calling each other. The first failure ends the copy, and
 * files finished before it stay. Contains has to be asked before copying starts, because a folder
 * copied into itself could keep meeting its own output.
 */
#include "platform/shell_file_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/drive_mapping.h"
#include "platform/linux/file_descriptor.h"
#include "platform/linux/windows_error_from_errno.h"
#include "platform/windows_errors.h"
#include "shared/fixed_text.h"
#include "shared/windows1252.h"
#include "shared/windows_wildcard.h"

// The shell's copy as this program uses it. There are no dialogs on this host: the flags that
// would have the shell ask instead decide the answer (no confirmation: replace; no confirmation
// for new folders: make them), and without them the copy refuses rather than asks.

namespace korvant::platform {
namespace fs = std::filesystem;

namespace {

// 1,048,576 bytes: the most asked of the kernel in one call, and the size of the fallback buffer.
constexpr std::size_t kCopyChunk = 1 << 20;

// Copies from the current offsets to the end of `from` and returns 0 or an errno value.
int CopyContent(int from, int to) {
  // The kernel copies without passing the data through us where the file systems allow it.
  bool kernelCopy = true;
  std::vector<char> buffer;
  for (;;) {
    if (kernelCopy) {
      // With null offsets the call advances the file offsets of both descriptors. If the kernel
      // gives up partway, the read and write loop below continues exactly where it stopped.
      const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, kCopyChunk, 0);
      if (copied > 0) continue;
      if (copied == 0) return 0;
      if (errno == EINTR) continue;
      // These four say that the kernel cannot copy between this pair of files, so reading and
      // writing is tried instead. Another error, such as a full disk, would hit that way too and
      // is returned.
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
      kernelCopy = false;
      buffer.resize(kCopyChunk);
    }
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      done += put;
    }
  }
}

class Copier {
 public:
  explicit Copier(std::uint32_t flags) : flags_(flags) {}

  // Windows error code of the first failure; the copy stops there, as the shell does.
  std::uint32_t CopyFile(const fs::path& from, const fs::path& to) {
    FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.Valid()) return WindowsErrorFromErrno(errno);
    struct stat source {};
    if (::fstat(in.Get(), &source) != 0) return WindowsErrorFromErrno(errno);

    struct stat existing {};
    // These checks must precede the open below, whose O_TRUNC would already have emptied the
    // target. Device and inode are compared because a link or another spelling of the path can
    // lead to the same file.
    if (::stat(to.c_str(), &existing) == 0) {
      if (S_ISDIR(existing.st_mode)) return kErrorAccessDenied;
      if (existing.st_dev == source.st_dev && existing.st_ino == source.st_ino) {
        return kErrorInvalidParameter;  // a file onto itself would only truncate it
      }
      if ((flags_ & kFofNoConfirmation) == 0) return kErrorFileExists;
    }
    FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    // The source is already open, so a "not found" here can only concern the way to the target,
    // and MissingPath reports it as such.
    if (!out.Valid()) return MissingPath(WindowsErrorFromErrno(errno));
    int error = CopyContent(in.Get(), out.Get());
    // Times are set only after the content, since each write would move the last-write time again.
    if (error == 0) {
      // Windows keeps a copied file's last-write time.
      const timespec times[2] = {source.st_atim, source.st_mtim};
      ::futimens(out.Get(), times);
      ::fchmod(out.Get(), source.st_mode & 0777);
    }
    // Closed by hand because close() can report a write error that came late. An earlier error
    // takes precedence over it.
    if (::close(out.Release()) != 0 && error == 0) error = errno;
    if (error != 0) {
      ::unlink(to.c_str());  // a half-copied file is no copy
      return WindowsErrorFromErrno(error);
    }
    return kErrorSuccess;
  }

  // With kFofNoRecursion the folder itself is made but stays empty.
  std::uint32_t CopyFolder(const fs::path& from, const fs::path& to) {
    if (const auto made = MakeFolder(to); made != kErrorSuccess) return made;
    if ((flags_ & kFofNoRecursion) != 0) return kErrorSuccess;
    return CopyEntries(from, to, "*");
  }

  // Copies the entries of `folder` that match `pattern` into `to`, made when missing.
  std::uint32_t CopyEntries(const fs::path& folder, const fs::path& to, std::string_view pattern) {
    if (const auto made = MakeFolder(to); made != kErrorSuccess) return made;
    std::error_code error;
    // The listing is complete before the first copy, so entries created by the copying cannot turn
    // up in it.
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      entries.push_back(*it);
    }
    if (error) return WindowsErrorFromErrno(error.value());
    for (const auto& entry : entries) {
      const std::string name = entry.path().filename().string();
      // The pattern applies to this level only: CopyFolder passes "*", so a folder "old.txt"
      // matched by "*.txt" is copied with everything the flags allow. The converted name serves
      // the match alone; the target keeps the host's spelling.
      if (!MatchesWindowsWildcard(Utf8ToWindows1252(name), pattern)) continue;
      std::error_code statusError;
      const auto status = fs::status(entry.path(), statusError);
      std::uint32_t result = kErrorSuccess;
      if (fs::is_directory(status)) {
        if ((flags_ & kFofFilesOnly) != 0) continue;
        result = (flags_ & kFofNoRecursion) != 0 ? MakeFolder(to / name)
                                                 : CopyFolder(entry.path(), to / name);
      } else if (fs::is_regular_file(status)) {
        result = CopyFile(entry.path(), to / name);
      }
      // Entries that are neither folder nor regular file leave `result` at success and are passed
      // over.
      if (result != kErrorSuccess) return result;
    }
    return kErrorSuccess;
  }

  // An existing folder is a success. Without kFofNoConfirmMkdir only the last level may be
  // missing: for "/data/a/b" with just /data present the answer is kErrorPathNotFound, while with
  // the flag both a and b are made.
  std::uint32_t MakeFolder(const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error)) return kErrorSuccess;
    if (fs::exists(folder, error)) return kErrorDirectory;  // a file holds the name
    if ((flags_ & kFofNoConfirmMkdir) == 0 && !fs::is_directory(folder.parent_path(), error)) {
      return kErrorPathNotFound;
    }
    fs::create_directories(folder, error);
    return error ? MissingPath(WindowsErrorFromErrno(error.value())) : kErrorSuccess;
  }

 private:
  static std::uint32_t MissingPath(std::uint32_t code) {
    return code == kErrorFileNotFound ? kErrorPathNotFound : code;
  }

  std::uint32_t flags_;
};

// Also true when both paths are the same. Resolving them first removes links and ".." and still
// works for a target that does not exist yet.
bool Contains(const fs::path& folder, const fs::path& path) {
  std::error_code error;
  const fs::path outer = fs::weakly_canonical(folder, error);
  const fs::path inner = fs::weakly_canonical(path, error);
  auto o = outer.begin();
  auto i = inner.begin();
  // Whole components are compared, not characters: "/data/ab" is not inside "/data/a", because the
  // third components "ab" and "a" differ.
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *o != *i) return false;
  }
  return true;
}

}  // namespace

int ShellFileCopy(std::string_view source, std::string_view destination, std::uint32_t flags) {
  const std::string_view from = ClipBlanks(source);
  const std::string_view to = ClipBlanks(destination);
  if (from.empty() || to.empty()) return static_cast<int>(kErrorInvalidParameter);
  Copier copier(flags);
  const fs::path hostTo = HostPath(to);

  // Wildcards count only in the last component: "C:\in\*.txt" splits into the folder "C:\in" and
  // the pattern "*.txt".
  const auto separator = from.find_last_of("\\/");
  const std::string_view lastName =
      separator == std::string_view::npos ? from : from.substr(separator + 1);
  if (HasWildcard(lastName)) {
    const std::string_view folder =
        separator == std::string_view::npos ? std::string_view(".") : from.substr(0, separator);
    // "\*.txt" leaves nothing before its separator, which means the root and not the current
    // folder.
    const fs::path hostFolder = HostPath(folder.empty() ? std::string_view("\\") : folder);
    std::error_code error;
    if (!fs::is_directory(hostFolder, error)) return static_cast<int>(kErrorPathNotFound);
    // A destination in the source folder or below it is refused whether or not the pattern would
    // match it.
    if (Contains(hostFolder, hostTo)) return static_cast<int>(kErrorInvalidParameter);
    return static_cast<int>(copier.CopyEntries(hostFolder, hostTo, lastName));
  }

  const fs::path hostFrom = HostPath(from);
  std::error_code error;
  const auto status = fs::status(hostFrom, error);
  if (!fs::exists(status)) {
    // As with opening a file, a missing source in an existing folder is told apart from a missing
    // folder.
    return static_cast<int>(fs::is_directory(hostFrom.parent_path(), error) ? kErrorFileNotFound
                                                                            : kErrorPathNotFound);
  }
  // Onto an existing folder the source goes inside it; any other destination is its new name.
  const fs::path target = fs::is_directory(hostTo, error) ? hostTo / hostFrom.filename() : hostTo;
  // The check uses `target`, not the destination as given, because the source's name may just have
  // been added to it.
  if (fs::is_directory(status)) {
    if (Contains(hostFrom, target)) return static_cast<int>(kErrorInvalidParameter);
    return static_cast<int>(copier.CopyFolder(hostFrom, target));
  }
  // The target's folder may be missing; MakeFolder decides by the flags whether it may be created.
  if (const auto made = copier.MakeFolder(target.parent_path()); made != kErrorSuccess) {
    return static_cast<int>(made);
  }
  return static_cast<int>(copier.CopyFile(hostFrom, target));
}

// Creates missing parents too, with no flag to forbid it. Anything already holding the name, even
// a file, gives kErrorAlreadyExists.
int ShellCreateFolder(std::string_view path) {
  const fs::path host = HostPath(ClipBlanks(path));
  std::error_code error;
  if (fs::exists(host, error)) return static_cast<int>(kErrorAlreadyExists);
  fs::create_directories(host, error);
  if (!error) return static_cast<int>(kErrorSuccess);
  const auto code = WindowsErrorFromErrno(error.value());
  return static_cast<int>(code == kErrorFileNotFound ? kErrorPathNotFound : code);
}

}  // namespace korvant::platform
