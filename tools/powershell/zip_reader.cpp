/*
 * Expands a zip archive through libzip in two passes. The first maps entry names to relative
 * places with EntryPlace and gives up before touching the disk if a name has none. The second
 * hands the entries in archive order to an Expander, which makes folders and writes files below
 * the destination. It also resolves links it meets on disk, which names alone cannot reveal, and
 * appends failures to a shared error text so that later entries still get their turn.
 */
#include "powershell/zip_reader.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <system_error>
#include <vector>

#include "powershell/powershell_host.h"

namespace korvant::powershell {
namespace fs = std::filesystem;

namespace {

struct ArchiveCloser {
  // Closes without writing anything back, which suits an archive opened read-only.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

constexpr std::size_t kChunk = 1 << 20;

// Paths in messages and for libzip, which takes UTF-8 names on every host.
std::string Utf8(const fs::path& path) {
  const auto text = path.u8string();
  // Copying by iterators works whether u8string gives char, as in C++17, or char8_t, as in C++20.
  return std::string(text.begin(), text.end());
}

struct Entry {
  zip_uint64_t index = 0;
  // Relative to the destination and free of "." and ".." parts.
  fs::path place;
  bool folder = false;
  std::string name;
};

// Compares whole components, so "/out2/a" is not inside "/out"; the folder itself counts as
// inside. Nothing is resolved here, so both paths must already be canonical.
bool Inside(const fs::path& folder, const fs::path& path) {
  auto f = folder.begin();
  auto p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (p == path.end() || *f != *p) return false;
  }
  return true;
}

// Returns 0 or the errno of the failure. One write may take only part of the data, hence the loop;
// an interrupted call is repeated.
int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

// Borrows the archive, which must stay open as long as entries are being written.
class Expander {
 public:
  Expander(zip_t* archive, fs::path destination, bool force)
      : archive_(archive), destination_(std::move(destination)), force_(force) {}

  void Folder(const Entry& entry, std::string& errors) {
    MakeFoldersInside(entry.place, entry.name, errors);
  }

  void File(const Entry& entry, std::vector<char>& buffer, std::string& errors) {
    const fs::path target = destination_ / entry.place;
    std::error_code error;
    if (!MakeFoldersInside(entry.place.parent_path(), entry.name, errors)) return;
    // A link already inside the destination must not carry a file out of it.
    if (!Inside(canonicalDestination_, fs::canonical(target.parent_path(), error)) || error) {
      errors += "'" + entry.name + "' would be written outside the destination\n";
      return;
    }
    // Looks at the link itself, so even a dangling link counts as existing and needs force_.
    const auto status = fs::symlink_status(target, error);
    // A folder is never replaced by a file, not even with force_.
    if (fs::is_directory(status)) {
      errors += "'" + Utf8(target) + "' is a folder\n";
      return;
    }
    if (fs::exists(status) && !force_) {
      errors += "the file '" + Utf8(target) + "' already exists\n";
      return;
    }
    // Removes the link, not what it points to, so that a regular file can take its place.
    if (fs::is_symlink(status)) fs::remove(target, error);

    // Opened before the target is created, so an entry libzip cannot open does not truncate an
    // existing file.
    std::unique_ptr<zip_file_t, EntryCloser> in(zip_fopen_index(archive_, entry.index, 0));
    if (!in) {
      errors += "cannot read '" + entry.name + "': " + zip_strerror(archive_) + "\n";
      return;
    }
    const int fd = CreateEntryFile(target);
    if (fd < 0) {
      errors += "cannot write '" + Utf8(target) + "': " + strerror(errno) + "\n";
      return;
    }
    // Failures in the loop are noted rather than returned, because the descriptor must still be
    // closed below.
    std::string failure;
    for (;;) {
      const zip_int64_t got = zip_fread(in.get(), buffer.data(), buffer.size());
      if (got < 0) {
        failure = std::string("cannot read '") + entry.name + "': " + zip_file_strerror(in.get());
        break;
      }
      if (got == 0) break;
      if (const int put = WriteAll(fd, buffer.data(), static_cast<std::size_t>(got)); put != 0) {
        failure = "cannot write '" + Utf8(target) + "': " + strerror(put);
        break;
      }
    }
    zip_stat_t stat;
    // libzip marks which fields it filled in. The time is set after the last write, which would
    // otherwise change it again.
    if (failure.empty() && zip_stat_index(archive_, entry.index, 0, &stat) == 0 &&
        (stat.valid & ZIP_STAT_MTIME) != 0) {
      SetEntryFileTime(fd, stat.mtime);
    }
    // Closing can report a write error that came late; an earlier failure keeps its message.
    if (::close(fd) != 0 && failure.empty()) {
      failure = "cannot write '" + Utf8(target) + "': " + strerror(errno);
    }
    if (!failure.empty()) {
      fs::remove(target, error);  // half a file is no file of the archive
      errors += failure + "\n";
    }
  }

  // Must be called before Folder or File, since their link checks compare against this path.
  void SetCanonicalDestination(fs::path path) { canonicalDestination_ = std::move(path); }

 private:
  // Makes the folders of `relative` below the destination one by one, so that a link already in
  // the destination that leads elsewhere stops the entry before any folder is made through it.
  bool MakeFoldersInside(const fs::path& relative, const std::string& name, std::string& errors) {
    fs::path current = destination_;
    for (const auto& part : relative) {
      current /= part;
      std::error_code error;
      const auto status = fs::symlink_status(current, error);
      if (fs::is_symlink(status)) {
        // A link that resolves to a place inside the destination is accepted. A dangling one makes
        // canonical fail and is refused.
        const fs::path resolved = fs::canonical(current, error);
        if (error || !Inside(canonicalDestination_, resolved)) {
          errors += "'" + name + "' would be written outside the destination\n";
          return false;
        }
      } else if (!fs::exists(status)) {
        fs::create_directory(current, error);
      }
      // Also catches a plain file where a folder is needed; the message then has no system reason.
      if (error || !fs::is_directory(current, error)) {
        errors += "cannot create the folder for '" + name + "'" +
                  (error ? ": " + error.message() : std::string()) + "\n";
        return false;
      }
    }
    return true;
  }

  zip_t* archive_;
  fs::path destination_;
  fs::path canonicalDestination_;
  bool force_;
};

}  // namespace

// For example "a/./b\..\c.txt" gives a/c.txt, with b added and then dropped again. Both separators
// count on every host.
std::optional<fs::path> EntryPlace(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  if (name.find(':') != std::string_view::npos) return std::nullopt;  // drive or stream
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one step past the end so that the last part is taken without a separator behind it.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
    const auto part = name.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Refused at the first step above the destination, even if later parts would lead back.
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) return std::nullopt;
  fs::path place;
  for (const auto part : parts) place /= std::string(part);
  return place;
}

ExpandResult ExpandZipArchive(const fs::path& archive, const fs::path& destination, bool force) {
  ExpandResult result;
  int openError = 0;
  std::unique_ptr<zip_t, ArchiveCloser> zip(
      zip_open(Utf8(archive).c_str(), ZIP_RDONLY, &openError));
  if (!zip) {
    zip_error_t error;
    // There is no archive object to ask after a failed open, so the text comes from the bare error
    // code.
    zip_error_init_with_code(&error, openError);
    result.refused = true;
    result.errors =
        "cannot open the archive '" + Utf8(archive) + "': " + zip_error_strerror(&error) + "\n";
    zip_error_fini(&error);
    return result;
  }

  std::vector<Entry> entries;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (raw == nullptr) continue;  // deleted entry
    Entry entry;
    entry.index = static_cast<zip_uint64_t>(i);
    entry.name = raw;
    const auto place = EntryPlace(entry.name);
    if (!place) {
      result.refused = true;
      result.errors += "the entry '" + entry.name + "' would land outside the destination\n";
      // Carries on so that every refused name is reported, not just the first.
      continue;
    }
    entry.place = *place;
    // Read from the raw name, because EntryPlace drops the trailing separator. back() is valid
    // since an empty name has no place.
    entry.folder = entry.name.back() == '/' || entry.name.back() == '\\';
    entries.push_back(std::move(entry));
  }
  if (result.refused) return result;

  std::error_code error;
  fs::create_directories(destination, error);
  if (error || !fs::is_directory(destination, error)) {
    result.refused = true;
    result.errors = "cannot create the destination '" + Utf8(destination) + "'\n";
    return result;
  }
  Expander expander(zip.get(), destination, force);
  // canonical needs an existing path, so this must follow create_directories.
  expander.SetCanonicalDestination(fs::canonical(destination, error));
  // One buffer serves all files.
  std::vector<char> buffer(kChunk);
  for (const auto& entry : entries) {
    if (entry.folder) {
      expander.Folder(entry, result.errors);
    } else {
      expander.File(entry, buffer, result.errors);
    }
  }
  return result;
}

}  // namespace korvant::powershell
