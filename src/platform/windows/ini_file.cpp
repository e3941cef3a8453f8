#include "platform/ini_file.h"

#include <windows.h>

#include <vector>

#include "platform/file_system.h"
#include "platform/windows_errors.h"
#include "shared/fixed_text.h"
#include "shared/windows1252.h"

// Windows' profile-string functions do the reading and editing. A file name without a folder
// would be looked for in the Windows folder; it gets ".\" so that it stays in the current folder,
// as the program's own ".\KorvantUploader.INI" does.

namespace korvant::platform {
namespace {

std::string ProfilePath(std::string_view path) {
  const std::string_view name = ClipBlanks(path);
  if (name.find_first_of("\\/:") == std::string_view::npos) return ".\\" + std::string(name);
  return std::string(name);
}

// The NUL-separated list a profile function fills, read whole however long it is: the functions
// cut a list that does not fit to the room less two.
template <typename Fill>
std::vector<std::string> ProfileList(Fill fill) {
  std::vector<char> buffer(1024);
  DWORD length = 0;
  for (;;) {
    length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length + 2 < buffer.size()) break;
    buffer.resize(buffer.size() * 4);
  }
  std::vector<std::string> items;
  for (std::size_t start = 0; start < length;) {
    const std::string item(buffer.data() + start);
    start += item.size() + 1;
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

std::string FolderOf(const std::string& path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string(".") : path.substr(0, separator + 1);
}

// Writes through WritePrivateProfileStringA (a null value deletes the key). Its failure's code:
// Windows sets it, Wine leaves none, and then the missing folder or a refusal is what it was.
std::uint32_t WriteProfile(const std::string& file, std::string_view section, std::string_view key,
                           const std::string* value) {
  ::SetLastError(ERROR_SUCCESS);
  if (::WritePrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                                   value != nullptr ? value->c_str() : nullptr, file.c_str())) {
    return kErrorSuccess;
  }
  const DWORD error = ::GetLastError();
  if (error != ERROR_SUCCESS) return error;
  return IsFolder(FolderOf(file)) ? kErrorAccessDenied : kErrorPathNotFound;
}

bool ContainsName(const std::vector<std::string>& names, std::string_view wanted) {
  const std::string upper = UpperCase1252(ClipBlanks(wanted));
  for (const auto& name : names) {
    if (UpperCase1252(ClipBlanks(name)) == upper) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
  if (!IsBound()) return std::nullopt;
  const std::string file = ProfilePath(path_);
  const std::string sectionName(section);
  // The functions give a default for a missing key: the section's key list tells them apart.
  const auto keys = ProfileList([&](char* buffer, DWORD size) {
    return ::GetPrivateProfileStringA(sectionName.c_str(), nullptr, "", buffer, size, file.c_str());
  });
  if (!ContainsName(keys, key)) return std::nullopt;
  const std::string keyName(key);
  std::vector<char> buffer(256);
  for (;;) {
    const DWORD length =
        ::GetPrivateProfileStringA(sectionName.c_str(), keyName.c_str(), "", buffer.data(),
                                   static_cast<DWORD>(buffer.size()), file.c_str());
    // A value that does not fit comes back cut to the room less one.
    if (length + 1 < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 4);
  }
}

bool IniFile::HasSection(std::string_view section) const {
  if (!IsBound()) return false;
  const std::string file = ProfilePath(path_);
  const auto sections = ProfileList([&](char* buffer, DWORD size) {
    return ::GetPrivateProfileSectionNamesA(buffer, size, file.c_str());
  });
  return ContainsName(sections, section);
}

// The profile functions create a missing file themselves: an edit looks first.
std::uint32_t IniFile::Put(std::string_view section, std::string_view key, std::string_view value,
                           bool create) {
  if (!IsBound()) return kErrorInvalidParameter;
  const std::string file = ProfilePath(path_);
  if (!create && (!PathExists(file) || IsFolder(file))) return kErrorFileNotFound;
  const std::string text(value);
  return WriteProfile(file, section, key, &text);
}

std::uint32_t IniFile::DeleteKey(std::string_view section, std::string_view key) {
  if (!IsBound()) return kErrorInvalidParameter;
  const std::string file = ProfilePath(path_);
  // Nothing to delete in a file that does not exist; it is not created for that.
  if (!PathExists(file)) return kErrorSuccess;
  return WriteProfile(file, section, key, nullptr);
}

}  // namespace korvant::platform
