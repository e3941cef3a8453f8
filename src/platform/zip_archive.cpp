#include "platform/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <system_error>

#include "platform/held_file.h"
#include "platform/host_items.h"
#include "platform/local_file.h"
#include "platform/system_error_text.h"
#include "platform/windows_errors.h"
#include "platform/zip_structure.h"
#include "shared/windows1252.h"

namespace korvant::platform {
namespace fs = std::filesystem;

namespace {

// What went wrong with the first content file that failed; the sources report into it while the
// archive is written.
struct FileFailure {
  fs::path file;
  std::uint32_t code = 0;
};

std::string Utf8Name(const fs::path& path) {
  const auto name = path.u8string();
  return std::string(name.begin(), name.end());
}

bool IsPlainAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Well-formed UTF-8 (shortest forms, no surrogates); host names need not be.
bool IsValidUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::uint32_t code = lead;
    if (lead >= 0xF5 || (lead >= 0x80 && lead < 0xC2)) return false;
    if (lead >= 0xF0) {
      length = 4;
      code = lead & 0x07u;
    } else if (lead >= 0xE0) {
      length = 3;
      code = lead & 0x0Fu;
    } else if (lead >= 0xC2) {
      length = 2;
      code = lead & 0x1Fu;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

// ASCII names carry no flag; UTF-8 names get the language-encoding flag (bit 11) from libzip.
zip_flags_t NameEncoding(const std::string& name) {
  return IsPlainAscii(name) || !IsValidUtf8(name) ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_UTF_8;
}

// One content file, read through the host's file handle when libzip asks for its bytes, so a file
// that cannot be read is told by its Windows error code.
class FileSource {
 public:
  FileSource(const HostItem& file, FileFailure& failure)
      : file_(file.path), failure_(failure), size_(file.size), mtime_(file.modified) {
    zip_error_init(&error_);
  }
  ~FileSource() { zip_error_fini(&error_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // libzip's source callback: open, read, close, stat and the error of the last failure.
  static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* self = static_cast<FileSource*>(state);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        if (self->handle_.OpenHostFileForRead(self->file_)) return 0;
        return self->Fail(ZIP_ER_OPEN);
      case ZIP_SOURCE_READ:
        return self->Read(data, length);
      case ZIP_SOURCE_CLOSE:
        self->handle_.Close();
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->mtime = self->mtime_;
        stat->size = self->size_;
        stat->valid |= ZIP_STAT_MTIME | ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->error_, data, length);
      case ZIP_SOURCE_FREE:
        delete self;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

 private:
  zip_int64_t Read(void* data, zip_uint64_t length) {
    constexpr zip_uint64_t kLargestRead = 1u << 30;
    std::uint32_t got = 0;
    const auto count = static_cast<std::uint32_t>(std::min(length, kLargestRead));
    if (!handle_.Read(data, count, got)) return Fail(ZIP_ER_READ);
    return got;
  }

  zip_int64_t Fail(int zipError) {
    if (failure_.code == 0) failure_ = {file_, handle_.LastError()};
    zip_error_set(&error_, zipError, 0);
    return -1;
  }

  fs::path file_;
  FileFailure& failure_;
  LocalFileHandle handle_;
  zip_error_t error_;
  std::uint64_t size_ = 0;
  time_t mtime_ = 0;
};

struct ArchiveDiscarder {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using OpenArchive = std::unique_ptr<zip_t, ArchiveDiscarder>;

// One entry of the archive to be: its name ("/" separators; a folder's ends in "/") and the host
// item it is made of.
struct PlannedEntry {
  std::string name;
  HostItem item;
};

// Walks the items as the archive takes them, before a byte is written: the entries in their order,
// or why the items cannot be archived. The same walk makes the archive and tells a checker what it
// must hold.
class EntryPlanner {
 public:
  EntryPlanner(const fs::path& self, ZipContent content) : self_(self), content_(content) {}

  std::string AddItem(const fs::path& path) {
    const auto item = HostItemAt(path);
    if (!item || item->kind == HostItemKind::kOther) {
      return std::string("'").append(Utf8Name(path)).append("' is neither a file nor a folder");
    }
    if (Skipped(*item)) return {};
    if (item->kind == HostItemKind::kFolder) return AddFolder(*item, Utf8Name(path.filename()));
    if (!IsSelf(path)) entries_.push_back({Utf8Name(path.filename()), *item});
    return {};
  }

  const std::vector<PlannedEntry>& Entries() const { return entries_; }
  // The Windows error code of a folder that could not be read, for the failure AddItem returned.
  std::uint32_t FolderError() const { return folderError_; }

 private:
  std::string AddFolder(const HostItem& folder, const std::string& name) {
    std::uint32_t error = 0;
    std::vector<HostItem> children = HostFolderItems(folder.path, error);
    if (error != 0) {
      folderError_ = error;
      return "cannot read the folder '" + Utf8Name(folder.path) +
             "': " + Windows1252ToUtf8(SystemMessage(error, 511));
    }
    std::erase_if(children, [this](const HostItem& child) { return Skipped(child); });
    if (children.empty()) {
      entries_.push_back({name + "/", folder});
      return {};
    }
    for (const HostItem& child : children) {
      const std::string childName = name + "/" + Utf8Name(child.path.filename());
      if (child.kind == HostItemKind::kFolder) {
        if (auto failure = AddFolder(child, childName); !failure.empty()) return failure;
      } else if (child.kind == HostItemKind::kFile && !IsSelf(child.path)) {
        entries_.push_back({childName, child});
      }
    }
    return {};
  }

  bool Skipped(const HostItem& item) const {
    return content_ == ZipContent::kVisibleOnly && item.hidden;
  }

  // An old archive inside its own source is no content.
  bool IsSelf(const fs::path& path) const {
    std::error_code error;
    return fs::equivalent(path, self_, error);
  }

  fs::path self_;
  ZipContent content_;
  std::vector<PlannedEntry> entries_;
  std::uint32_t folderError_ = 0;
};

class EntryAdder {
 public:
  EntryAdder(zip_t* archive, ZipCompression compression, FileFailure& failure)
      : archive_(archive), compression_(compression), failure_(failure) {}

  std::string Add(const PlannedEntry& entry) {
    if (entry.item.kind == HostItemKind::kFolder) {
      const zip_int64_t index = zip_dir_add(archive_, entry.name.c_str(), NameEncoding(entry.name));
      if (index < 0) return Failure(entry.name);
      zip_file_set_mtime(archive_, static_cast<zip_uint64_t>(index), entry.item.modified, 0);
      return {};
    }
    // The file is opened and read only while the archive is written, in one streaming pass.
    auto* state = new FileSource(entry.item, failure_);
    zip_source_t* source = zip_source_function(archive_, &FileSource::Callback, state);
    if (source == nullptr) {
      delete state;
      return Failure(Utf8Name(entry.item.path));
    }
    const zip_int64_t index =
        zip_file_add(archive_, entry.name.c_str(), source, NameEncoding(entry.name));
    if (index < 0) {
      zip_source_free(source);  // frees the state too
      return Failure(entry.name);
    }
    const auto added = static_cast<zip_uint64_t>(index);
    const auto [method, level] = Method();
    if (zip_set_file_compression(archive_, added, method, level) != 0 ||
        zip_file_set_mtime(archive_, added, entry.item.modified, 0) != 0) {
      return Failure(entry.name);
    }
    return {};
  }

 private:
  std::pair<zip_int32_t, zip_uint32_t> Method() const {
    switch (compression_) {
      case ZipCompression::kStore:
        return {ZIP_CM_STORE, 0};
      case ZipCompression::kFastest:
        return {ZIP_CM_DEFLATE, 1};
      case ZipCompression::kOptimal:
        return {ZIP_CM_DEFLATE, 9};
    }
    return {ZIP_CM_STORE, 0};
  }

  std::string Failure(const std::string& what) const {
    return "cannot add '" + what + "': " + zip_strerror(archive_);
  }

  zip_t* archive_;
  ZipCompression compression_;
  FileFailure& failure_;
};

// libzip writes no file for an archive without entries: this is the end record alone.
ZipOutcome WriteEmptyArchive(const fs::path& archive) {
  static constexpr char kEndRecord[22] = {'P', 'K', 5, 6};
  std::ofstream out(archive, std::ios::binary | std::ios::trunc);
  if (out.write(kEndRecord, sizeof kEndRecord) && out.flush()) return {};
  return {"cannot write '" + Utf8Name(archive) + "'", 0, errno};
}

ZipOutcome ArchiveFailure(zip_t* archive, const fs::path& path, const FileFailure& failure) {
  ZipOutcome outcome;
  if (failure.code != 0) {
    outcome.fileError = failure.code;
    outcome.unreadable = failure.file;
    outcome.failure = "cannot read '" + Utf8Name(failure.file) +
                      "': " + Windows1252ToUtf8(SystemMessage(failure.code, 511));
    return outcome;
  }
  const zip_error_t* error = zip_get_error(archive);
  if (zip_error_system_type(error) == ZIP_ET_SYS)
    outcome.systemError = zip_error_code_system(error);
  outcome.failure = "cannot write '" + Utf8Name(path) + "': " + zip_strerror(archive);
  return outcome;
}

}  // namespace

bool ComesBeforeInWindowsOrder(const fs::path& a, const fs::path& b) {
  return UpperCase1252(Utf8ToWindows1252(Utf8Name(a.filename()))) <
         UpperCase1252(Utf8ToWindows1252(Utf8Name(b.filename())));
}

std::vector<fs::path> FolderItemsInWindowsOrder(const fs::path& folder) {
  std::uint32_t error = 0;
  std::vector<fs::path> items;
  for (const HostItem& item : HostFolderItems(folder, error)) items.push_back(item.path);
  return items;
}

ZipListing ListZipEntries(const std::vector<fs::path>& items, const fs::path& archive,
                          ZipContent content) {
  EntryPlanner planner(archive, content);
  for (const auto& item : items) {
    if (auto failure = planner.AddItem(item); !failure.empty()) {
      return {{}, {failure, planner.FolderError(), 0}};
    }
  }
  ZipListing listing;
  for (const PlannedEntry& entry : planner.Entries()) {
    listing.entries.push_back({entry.name, entry.item.size});
  }
  return listing;
}

ZipOutcome WriteZipArchive(const std::vector<fs::path>& items, const fs::path& archive,
                           ZipCompression compression, bool allowEmpty, ZipContent content) {
  EntryPlanner planner(archive, content);
  for (const auto& item : items) {
    if (auto failure = planner.AddItem(item); !failure.empty()) {
      return {failure, planner.FolderError(), 0};
    }
  }
  if (planner.Entries().empty()) {
    if (allowEmpty) return WriteEmptyArchive(archive);
    return {"there is nothing to archive", 0, 0};
  }
  FileFailure fileFailure;  // outlives the archive, whose sources report into it
  int openError = 0;
  // libzip takes UTF-8 file names on every host.
  OpenArchive zip(zip_open(Utf8Name(archive).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError));
  if (!zip) {
    zip_error_t error;
    zip_error_init_with_code(&error, openError);
    ZipOutcome outcome{"cannot create '" + Utf8Name(archive) + "': " + zip_error_strerror(&error),
                       0, zip_error_system_type(&error) == ZIP_ET_SYS ? errno : 0};
    zip_error_fini(&error);
    return outcome;
  }
  EntryAdder adder(zip.get(), compression, fileFailure);
  for (const PlannedEntry& entry : planner.Entries()) {
    if (auto failure = adder.Add(entry); !failure.empty()) return {failure, 0, 0};
  }
  if (zip_close(zip.get()) != 0) return ArchiveFailure(zip.get(), archive, fileFailure);
  zip.release();  // closed
  return {};
}

namespace {

// The folder's own items; 0 or the Windows error code of a folder missing or unreadable.
std::uint32_t FolderContents(const fs::path& folder, std::vector<fs::path>& items) {
  const auto item = HostItemAt(folder);
  if (!item || item->kind != HostItemKind::kFolder) return kErrorPathNotFound;
  std::uint32_t error = 0;
  for (const auto& child : HostFolderItems(folder, error)) items.push_back(child.path);
  return error;
}

}  // namespace

std::string WindowsNameBelow(const fs::path& file, const fs::path& folder) {
  // Compared as text, not with lexically_relative, which MinGW's library gets wrong for "\\?\"
  // paths; the walk made the file's path from the folder's, so that is its beginning as it stands.
  const auto fileText = file.generic_u8string();
  auto folderText = folder.generic_u8string();
  while (!folderText.empty() && folderText.back() == u8'/') folderText.pop_back();
  if (fileText.size() <= folderText.size() + 1 || !fileText.starts_with(folderText) ||
      fileText[folderText.size()] != u8'/') {
    return {};
  }
  const auto name = fileText.substr(folderText.size() + 1);
  std::string text =
      Utf8ToWindows1252(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

ZipOutcome WriteFolderZipArchive(const fs::path& folder, const fs::path& archive) {
  std::vector<fs::path> items;
  if (const std::uint32_t error = FolderContents(folder, items); error != 0) {
    return {"cannot read the folder '" + Utf8Name(folder) + "'", error, 0};
  }
  return WriteZipArchive(items, archive, ZipCompression::kStore, true);
}

std::optional<std::vector<ArchiveEntry>> ListFolderZipEntries(const fs::path& folder) {
  std::vector<fs::path> items;
  if (FolderContents(folder, items) != 0) return std::nullopt;
  ZipListing listing = ListZipEntries(items, {});
  if (!listing.outcome.Written()) return std::nullopt;
  return std::move(listing.entries);
}

std::optional<std::vector<ArchiveEntry>> ReadZipEntries(const fs::path& archive) {
  // libzip's reading forgives what strict readers refuse (an empty ZIP64 extra field where a size
  // is marked as its): the archive is read as they read it, and libzip must agree.
  LocalFileHandle file;
  std::int64_t size = 0;
  if (!file.OpenHostFileForRead(archive) || !file.Size(size)) return std::nullopt;
  const ArchiveBytesAt bytesAt = [&file](std::uint64_t offset, std::span<std::uint8_t> into) {
    if (!file.Seek(static_cast<std::int64_t>(offset))) return false;
    for (std::size_t done = 0; done < into.size();) {
      const auto count =
          static_cast<std::uint32_t>(std::min<std::size_t>(into.size() - done, 1u << 30));
      std::uint32_t got = 0;
      if (!file.Read(into.data() + done, count, got) || got == 0) return false;
      done += got;
    }
    return true;
  };
  ZipStructure structure = ReadZipStructure(static_cast<std::uint64_t>(size), bytesAt);
  file.Close();
  if (!structure.fault.empty()) return std::nullopt;
  int openError = 0;
  OpenArchive zip(zip_open(Utf8Name(archive).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &openError));
  if (!zip) return std::nullopt;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0 || static_cast<std::size_t>(count) != structure.entries.size()) return std::nullopt;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    // The names as stored: the writer's are UTF-8, and so are those a checker compares them with.
    if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0 ||
        (stat.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE)) != (ZIP_STAT_NAME | ZIP_STAT_SIZE) ||
        ArchiveEntry{stat.name, stat.size} != structure.entries[static_cast<std::size_t>(i)]) {
      return std::nullopt;
    }
  }
  return std::move(structure.entries);
}

std::optional<std::vector<ArchiveEntry>> HeldArchiveEntries(const HeldFile& archive) {
  const std::int64_t size = archive.Size();
  if (size < 0) return std::nullopt;
  const ArchiveBytesAt bytesAt = [&archive](std::uint64_t offset, std::span<std::uint8_t> into) {
    for (std::size_t done = 0; done < into.size();) {
      const std::int64_t got = archive.ReadAt(static_cast<std::int64_t>(offset + done),
                                              into.data() + done, into.size() - done);
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  };
  ZipStructure structure = ReadZipStructure(static_cast<std::uint64_t>(size), bytesAt);
  if (!structure.fault.empty()) return std::nullopt;
  return std::move(structure.entries);
}

}  // namespace korvant::platform
