#include "platform/host_items.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "platform/windows/owned_handle.h"
#include "platform/windows_errors.h"
#include "platform/zip_archive.h"

namespace korvant::platform {
namespace fs = std::filesystem;

namespace {

// FindFirstFile's handle is closed by FindClose, not CloseHandle.
struct FindCloser {
  void operator()(HANDLE search) const { ::FindClose(search); }
};

std::time_t UnixTime(const FILETIME& time) {
  constexpr ULONGLONG kUnixEpoch = 116444736000000000ULL;  // 1970-01-01 in 100 ns since 1601
  const ULONGLONG ticks = static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
  return ticks < kUnixEpoch ? 0 : static_cast<std::time_t>((ticks - kUnixEpoch) / 10000000ULL);
}

HostItem Item(const fs::path& path, DWORD attributes, DWORD sizeHigh, DWORD sizeLow,
              const FILETIME& written) {
  HostItem item;
  item.path = path;
  item.hidden = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
  item.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? HostItemKind::kFolder
              : (attributes & FILE_ATTRIBUTE_DEVICE) != 0  ? HostItemKind::kOther
                                                           : HostItemKind::kFile;
  if (item.kind == HostItemKind::kFile)
    item.size = static_cast<std::uint64_t>(sizeHigh) << 32 | sizeLow;
  item.modified = UnixTime(written);
  return item;
}

// A link (any reparse point) is read through, as opening it would: what it leads to decides the
// kind, the size and the time. One that leads nowhere is neither a file nor a folder.
HostItem ThroughLink(HostItem item) {
  const OwnedHandle target(::CreateFileW(item.path.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                         nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!target.Valid() || !::GetFileInformationByHandle(target.Get(), &information)) {
    item.kind = HostItemKind::kOther;
    return item;
  }
  const bool hidden = item.hidden;
  item = Item(item.path, information.dwFileAttributes, information.nFileSizeHigh,
              information.nFileSizeLow, information.ftLastWriteTime);
  item.hidden = hidden;  // the name listed is the link's
  return item;
}

}  // namespace

std::optional<HostItem> HostItemAt(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  HostItem item = Item(path, data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                       data.ftLastWriteTime);
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return ThroughLink(item);
  return item;
}

std::vector<HostItem> HostFolderItems(const fs::path& folder, std::uint32_t& error) {
  std::vector<HostItem> items;
  error = kErrorSuccess;
  WIN32_FIND_DATAW found{};
  const HANDLE first = ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found,
                                          FindExSearchNameMatch, nullptr, 0);
  if (first == INVALID_HANDLE_VALUE) {
    // Every folder but a drive's root lists "." and "..": nothing found is a failure to read it,
    // never an empty folder.
    error = ::GetLastError();
    return items;
  }
  const std::unique_ptr<void, FindCloser> search(first);
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    HostItem item = Item(folder / found.cFileName, found.dwFileAttributes, found.nFileSizeHigh,
                         found.nFileSizeLow, found.ftLastWriteTime);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) item = ThroughLink(item);
    items.push_back(std::move(item));
  } while (::FindNextFileW(first, &found));
  if (const DWORD code = ::GetLastError(); code != ERROR_NO_MORE_FILES) {
    error = code;
    return {};
  }
  std::sort(items.begin(), items.end(), [](const HostItem& a, const HostItem& b) {
    return ComesBeforeInWindowsOrder(a.path, b.path);
  });
  return items;
}

}  // namespace korvant::platform
