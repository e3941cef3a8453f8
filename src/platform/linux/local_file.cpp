/*
 * Presents one POSIX descriptor as a Windows-style file handle: native_ holds the descriptor, and
 * errno values are translated into Windows codes in lastError_. Opening closes whatever the handle
 * still held, and Seek, Size, Read and Write on a closed handle fail with kErrorInvalidHandle. The
 * position is the descriptor's own file offset, so Seek, Read and Write continue from one another.
 */
#include "platform/local_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/drive_mapping.h"
#include "platform/linux/windows_error_from_errno.h"
#include "platform/windows_errors.h"

namespace korvant::platform {
namespace {

// CreateFile tells a missing file (2) from a missing folder on the way to it (3).
std::uint32_t OpenErrorFor(int error, const std::string& hostPath) {
  // Only ENOENT is ambiguous, so only it needs a look at the parent folder. For "/data/a.txt" the
  // answer is kErrorFileNotFound when /data is a folder and kErrorPathNotFound when it is not.
  if (error != ENOENT) return WindowsErrorFromErrno(error);
  const auto slash = hostPath.find_last_of('/');
  // A bare name or a file directly under "/" has no parent folder that could be missing.
  if (slash == std::string::npos || slash == 0) return kErrorFileNotFound;
  struct stat folder {};
  const std::string parent = hostPath.substr(0, slash);
  return ::stat(parent.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) ? kErrorFileNotFound
                                                                         : kErrorPathNotFound;
}

}  // namespace

LocalFileHandle::~LocalFileHandle() {
  Close();
}

bool LocalFileHandle::OpenForRead(std::string_view path) {
  return OpenHostFileForRead(HostPath(path));
}

bool LocalFileHandle::OpenHostFileForRead(const std::filesystem::path& file) {
  if (IsOpen()) Close();
  const std::string host = file.string();
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // errno goes in by value, so the stat() inside OpenErrorFor cannot overwrite the error being
    // translated.
    lastError_ = OpenErrorFor(errno, host);
    return false;
  }
  // CreateFile refuses a folder opened as a file.
  struct stat status {};
  // On Linux open() with O_RDONLY succeeds on a folder, so the type has to be checked afterwards,
  // on the descriptor that will really be used.
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    lastError_ = kErrorAccessDenied;
    return false;
  }
  native_ = fd;
  lastError_ = kErrorSuccess;
  return true;
}

namespace {

// Sets lastError on success as well as on failure. There is no folder check as for reading,
// because open() itself refuses a folder when asked for write access.
int OpenHostFile(const std::string& host, int flags, std::uint32_t& lastError) {
  const int fd = ::open(host.c_str(), flags | O_CLOEXEC, 0666);
  lastError = fd < 0 ? OpenErrorFor(errno, host) : kErrorSuccess;
  return fd;
}

}  // namespace

bool LocalFileHandle::OpenForWrite(std::string_view path) {
  if (IsOpen()) Close();
  // O_TRUNC empties an existing file at the open, before anything is written.
  const int fd = OpenHostFile(HostPath(path).string(), O_WRONLY | O_CREAT | O_TRUNC, lastError_);
  if (fd < 0) return false;
  native_ = fd;
  return true;
}

bool LocalFileHandle::OpenForAppend(std::string_view path) {
  if (IsOpen()) Close();
  const int fd = OpenHostFile(HostPath(path).string(), O_WRONLY | O_CREAT, lastError_);
  if (fd < 0) return false;
  native_ = fd;
  // The end is sought once, without O_APPEND, so a later Seek can still move where writes land.
  if (::lseek(fd, 0, SEEK_END) < 0) {
    lastError_ = WindowsErrorFromErrno(errno);
    Close();
    return false;
  }
  return true;
}

bool LocalFileHandle::Seek(std::int64_t offset) {
  if (!IsOpen()) {
    lastError_ = kErrorInvalidHandle;
    return false;
  }
  if (::lseek(static_cast<int>(native_), static_cast<off_t>(offset), SEEK_SET) < 0) {
    lastError_ = WindowsErrorFromErrno(errno);
    return false;
  }
  lastError_ = kErrorSuccess;
  return true;
}

bool LocalFileHandle::Size(std::int64_t& size) {
  size = 0;
  struct stat status {};
  if (!IsOpen()) {
    lastError_ = kErrorInvalidHandle;
    return false;
  }
  if (::fstat(static_cast<int>(native_), &status) != 0) {
    lastError_ = WindowsErrorFromErrno(errno);
    return false;
  }
  size = status.st_size;
  lastError_ = kErrorSuccess;
  return true;
}

// Reaching the end of the file is a success with a smaller bytesRead: with 1000 bytes left and a
// count of 4096, the first read() gives 1000, the next gives 0, and the result is true with 1000.
// After an error bytesRead still counts what had arrived.
bool LocalFileHandle::Read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead) {
  bytesRead = 0;
  if (!IsOpen()) {
    lastError_ = kErrorInvalidHandle;
    return false;
  }
  // ReadFile on a file fills the whole buffer unless the file ends first.
  auto* into = static_cast<char*>(buffer);
  while (bytesRead < count) {
    const ssize_t got = ::read(static_cast<int>(native_), into + bytesRead, count - bytesRead);
    if (got < 0) {
      if (errno == EINTR) continue;
      lastError_ = WindowsErrorFromErrno(errno);
      return false;
    }
    if (got == 0) break;
    bytesRead += static_cast<std::uint32_t>(got);
  }
  lastError_ = kErrorSuccess;
  return true;
}

bool LocalFileHandle::Write(const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten) {
  bytesWritten = 0;
  if (!IsOpen()) {
    lastError_ = kErrorInvalidHandle;
    return false;
  }
  // WriteFile on a file writes everything or fails.
  const auto* from = static_cast<const char*>(buffer);
  // write() may take only part: for a count of 10 of which 6 are taken, the next round offers the
  // remaining 4 from offset 6.
  while (bytesWritten < count) {
    const ssize_t put =
        ::write(static_cast<int>(native_), from + bytesWritten, count - bytesWritten);
    if (put < 0) {
      if (errno == EINTR) continue;
      lastError_ = WindowsErrorFromErrno(errno);
      return false;
    }
    bytesWritten += static_cast<std::uint32_t>(put);
  }
  lastError_ = kErrorSuccess;
  return true;
}

// Closing a closed handle succeeds and leaves lastError_ as it was.
bool LocalFileHandle::Close() {
  if (!IsOpen()) return true;
  const int fd = static_cast<int>(native_);
  // The descriptor is gone even when close() reports an error; closing it again could close
  // someone else's file.
  native_ = kClosed;
  // On Linux an interrupted close() has released the descriptor all the same, so EINTR counts as
  // closed.
  if (::close(fd) != 0 && errno != EINTR) {
    lastError_ = WindowsErrorFromErrno(errno);
    return false;
  }
  lastError_ = kErrorSuccess;
  return true;
}

}  // namespace korvant::platform
