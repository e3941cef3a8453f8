/*
 * Turns Windows paths into host paths: HostPath tells the forms of path apart, resolves dots by
 * text and matches names to existing entries in any letter case. A drive path goes through the
 * descriptor of the deepest held folder above it, or else starts at the drive's folder. Threads
 * share the list of held folders under heldMutex, and inherited folders join it before it is
 * searched, extended or passed on. HeldFoldersToInherit writes the text that AdoptInheritedFolders
 * reads in a child.
 */
#include "platform/linux/drive_mapping.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "shared/fixed_text.h"
#include "shared/windows1252.h"

namespace korvant::platform {
namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

// Empty pieces are dropped, so "\Korvant\\Data\" gives Korvant and Data. The views point into the
// text of `path`, which must outlive them.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Goes one step past the end, so that the last name is closed as if a separator followed.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Windows resolves "." and ".." by text; a rooted path never climbs above its root.
std::vector<std::string_view> Normalise(const std::vector<std::string_view>& parts, bool rooted) {
  std::vector<std::string_view> kept;
  for (const auto part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      // A kept ".." cannot be cancelled by the next one: "..\.." keeps both when not rooted, while
      // "a\..\b" leaves b.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  return kept;
}

// The existing entry of `folder` that equals `name` in any letter case, else `name` itself.
std::string MatchCase(const fs::path& folder, const std::string& windowsName) {
  const std::string hostName = Windows1252ToUtf8(windowsName);
  std::error_code error;
  const fs::path scanned = folder.empty() ? fs::path(".") : folder;
  // An exact name needs no scan. A link counts as itself even when its target is gone, and a name
  // whose status cannot be read is also taken as it is.
  if (fs::symlink_status(scanned / hostName, error).type() != fs::file_type::not_found) {
    return hostName;
  }
  // The host may hold several names that differ in case alone; the first one the listing gives is
  // taken.
  for (fs::directory_iterator it(scanned, error), end; !error && it != end; it.increment(error)) {
    const std::string candidate = it->path().filename().string();
    if (EqualIgnoringCase1252(Utf8ToWindows1252(candidate), windowsName)) return candidate;
  }
  return hostName;
}

fs::path Append(fs::path base, const std::vector<std::string_view>& parts) {
  for (const auto part : parts) {
    if (part == "..") {
      base /= "..";
    } else {
      // Matched inside the folder built so far, so a parent's real spelling is settled before its
      // children are looked up.
      base /= MatchCase(base, std::string(part));
    }
  }
  return base;
}

// A drive's folder. A Windows machine always has drive C, so its folder is made when missing (a
// first start on a fresh host); other drives exist only where someone made them.
fs::path DriveRoot(char letter) {
  const fs::path root = DrivesFolder() / std::string(1, letter);
  if (letter == 'C') {
    std::error_code error;
    if (!fs::is_directory(root, error)) fs::create_directories(root, error);
  }
  return root;
}

struct HeldPrefix {
  char drive;
  std::vector<std::string> names;  // upper-cased, as Windows compares them
  // Borrowed: the list never closes it.
  int fd;
};

constexpr std::string_view kInheritedVariable = "KORVANT_HELD_FOLDERS";

std::mutex heldMutex;
std::vector<HeldPrefix> heldFolders;

HeldPrefix PrefixOf(std::string_view windowsPath, int fd);

// The held folders a program of ours was started with: descriptors it inherited, each checked to be
// a folder before it is used.
void AdoptInheritedFolders() {
  const char* listed = getenv(kInheritedVariable.data());
  if (listed == nullptr) return;
  const std::string text = listed;
  // One folder a line, as "5 C:\KORVANT": descriptor, blank, path. A line without a plain number,
  // or whose descriptor is no open folder, is passed over.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos || space == 0) continue;
    const std::string number = line.substr(0, space);
    // Nine digits fit an int, so stoi cannot overflow.
    if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) continue;
    const int fd = std::stoi(number);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) continue;
    heldFolders.push_back(PrefixOf(line.substr(space + 1), fd));
  }
}

// Must be called before heldMutex is taken, because the callback locks it and it is not recursive.
void AdoptInheritedFoldersOnce() {
  static std::once_flag adopted;
  std::call_once(adopted, [] {
    const std::lock_guard lock(heldMutex);
    AdoptInheritedFolders();
  });
}

std::vector<std::string> UpperNames(const std::vector<std::string_view>& parts) {
  std::vector<std::string> names;
  for (const auto part : parts) names.push_back(UpperCase1252(part));
  return names;
}

// The normalised drive path below the longest held prefix, through that folder's descriptor; the
// drive's own root otherwise.
fs::path DrivePath(char drive, const std::vector<std::string_view>& parts) {
  AdoptInheritedFoldersOnce();
  {
    const std::vector<std::string> names = UpperNames(parts);
    const std::lock_guard lock(heldMutex);
    const HeldPrefix* best = nullptr;
    for (const HeldPrefix& held : heldFolders) {
      if (held.drive != drive || held.names.size() > names.size()) continue;
      // Whole names are compared, so a held KORVANT does not catch KORVANT2. The size test above
      // keeps the comparison inside `names`.
      if (!std::equal(held.names.begin(), held.names.end(), names.begin())) continue;
      // With C:\KORVANT and C:\KORVANT\STAGING both held, a path into the second goes through the
      // second's descriptor.
      if (best == nullptr || held.names.size() > best->names.size()) best = &held;
    }
    if (best != nullptr) {
      const fs::path root = "/proc/self/fd/" + std::to_string(best->fd);
      // The entry in /proc is itself a link; the added dot leads through it, so calls that do not
      // follow a last link still see the folder.
      if (best->names.size() == parts.size()) return root / ".";
      const std::vector<std::string_view> inside(
          parts.begin() + static_cast<std::ptrdiff_t>(best->names.size()), parts.end());
      return Append(root, inside);
    }
  }
  return Append(DriveRoot(drive), parts);
}

}  // namespace

// Swaps the descriptor part for the folder's present name: with descriptor 5 open on /x/Korvant,
// "/proc/self/fd/5/a.txt" becomes "/x/Korvant/a.txt". If the link cannot be read, the descriptor
// path is returned.
fs::path NamedHostPath(std::string_view windowsPath) {
  const fs::path host = HostPath(windowsPath);
  const std::string text = host.string();
  constexpr std::string_view kHeld = "/proc/self/fd/";
  if (!text.starts_with(kHeld)) return host;
  const std::size_t end = std::min(text.find('/', kHeld.size()), text.size());
  std::error_code error;
  const fs::path folder = fs::read_symlink(text.substr(0, end), error);
  if (error) return host;
  const std::string rest = text.substr(end);
  // The "/." is what DrivePath adds for the held folder itself, so it is dropped here.
  return rest.empty() || rest == "/." ? folder : fs::path(folder.string() + rest);
}

namespace {

// For "c:\Korvant\Staging" this gives drive C with the names KORVANT and STAGING, the same form in
// which DrivePath compares.
HeldPrefix PrefixOf(std::string_view windowsPath, int fd) {
  const std::string_view path = ClipBlanks(windowsPath);
  return {UpperAscii(path[0]), UpperNames(Normalise(Components(path.substr(2)), true)), fd};
}

}  // namespace

void RegisterHeldFolder(std::string_view windowsPath, int fd) {
  const std::string_view path = ClipBlanks(windowsPath);
  // Lookups go by drive letter, so a path without a drive is not registered.
  if (path.size() < 2 || path[1] != ':') return;
  AdoptInheritedFoldersOnce();
  const std::lock_guard lock(heldMutex);
  heldFolders.push_back(PrefixOf(path, fd));
}

HeldFoldersForChild HeldFoldersToInherit() {
  AdoptInheritedFoldersOnce();
  HeldFoldersForChild child;
  const std::lock_guard lock(heldMutex);
  // The empty variable tells Spawn that there is nothing to pass on.
  if (heldFolders.empty()) return child;
  child.variable = std::string(kInheritedVariable) + "=";
  for (const HeldPrefix& held : heldFolders) {
    child.descriptors.push_back(held.fd);
    std::string path = std::string(1, held.drive) + ":";
    // The names go out upper-cased, which does no harm because lookups ignore case.
    for (const std::string& name : held.names) path += "\\" + name;
    if (held.names.empty()) path += "\\";
    child.variable += std::to_string(held.fd) + " " + path + "\n";
  }
  return child;
}

void ForgetHeldFolder(int fd) {
  const std::lock_guard lock(heldMutex);
  // A closed descriptor's number can be given out again, and an entry left here would then lead
  // paths into something else.
  std::erase_if(heldFolders, [fd](const HeldPrefix& held) { return held.fd == fd; });
}

fs::path DrivesFolder() {
  if (const char* drives = getenv("KORVANT_DRIVES"); drives != nullptr && *drives != '\0') {
    return drives;
  }
  if (const char* data = getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') {
    return fs::path(data) / "korvant" / "drives";
  }
  const char* home = getenv("HOME");
  return fs::path(home != nullptr ? home : "/") / ".local" / "share" / "korvant" / "drives";
}

fs::path HostPath(std::string_view windowsPath) {
  const std::string_view path = ClipBlanks(windowsPath);
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // \\SERVER\SHARE\rest: a remote share, such as the user's own C: drive in a remote session.
    auto parts = Components(path);
    fs::path root = DrivesFolder();
    std::size_t used = 0;
    // Server and share are upper-cased and not matched by a scan, so their host folders need
    // upper-case names. They are taken off before dots are resolved, so ".." stops at the share.
    for (; used < 2 && used < parts.size(); ++used) root /= UpperAscii(parts[used]);
    parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(used));
    return Append(root, Normalise(parts, true));
  }
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    // Treated as rooted even without a separator, so "c:Data" and "C:\Data" give the same path.
    return DrivePath(UpperAscii(path[0]), Normalise(Components(path.substr(2)), true));
  }
  // A single leading slash marks a path that is already the host's own and passes unchanged; the
  // test for two separators has to come before this one.
  if (!path.empty() && path[0] == '/') return fs::path(std::string(path));
  if (!path.empty() && path[0] == '\\') {
    return DrivePath('C', Normalise(Components(path), true));
  }
  // Relative to the process's current folder, so a leading ".." is kept and an empty result
  // becomes ".".
  const auto parts = Normalise(Components(path), false);
  if (parts.empty()) return fs::path(".");
  return Append(fs::path(), parts);
}

}  // namespace korvant::platform
