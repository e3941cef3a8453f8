#include "platform/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <system_error>

#include "platform/local_file.h"
#include "platform/system_error_text.h"
#include "platform/windows_errors.h"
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

time_t FileTime(const fs::path& path) {
  std::error_code error;
  const auto written = fs::last_write_time(path, error);
  if (error) return 0;
  const auto system = std::chrono::file_clock::to_sys(written);
  return static_cast<time_t>(
      std::chrono::floor<std::chrono::seconds>(system.time_since_epoch()).count());
}

// One content file, read through the host's file handle when libzip asks for its bytes, so a file
// that cannot be read is told by its Windows error code.
class FileSource {
 public:
  FileSource(fs::path file, FileFailure& failure) : file_(std::move(file)), failure_(failure) {
    zip_error_init(&error_);
    std::error_code error;
    size_ = fs::file_size(file_, error);
    sizeKnown_ = !error;
    mtime_ = FileTime(file_);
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
        stat->valid |= ZIP_STAT_MTIME;
        if (self->sizeKnown_) {
          stat->size = self->size_;
          stat->valid |= ZIP_STAT_SIZE;
        }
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

  time_t ModificationTime() const { return mtime_; }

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
  bool sizeKnown_ = false;
  time_t mtime_ = 0;
};

struct ArchiveDiscarder {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using OpenArchive = std::unique_ptr<zip_t, ArchiveDiscarder>;

class EntryAdder {
 public:
  EntryAdder(zip_t* archive, const fs::path& self, ZipCompression compression, FileFailure& failure)
      : archive_(archive), self_(self), compression_(compression), failure_(failure) {}

  std::string AddItem(const fs::path& item) {
    std::error_code error;
    const auto status = fs::status(item, error);
    if (fs::is_directory(status)) return AddFolder(item, Utf8Name(item.filename()));
    if (fs::is_regular_file(status)) {
      if (IsSelf(item)) return {};  // an old archive inside its own source is no content
      return AddFile(item, Utf8Name(item.filename()));
    }
    return "'" + Utf8Name(item) + "' is neither a file nor a folder";
  }

  // errno of a folder that could not be read, for the failure AddItem returned.
  int SystemError() const { return systemError_; }

 private:
  std::string AddFolder(const fs::path& folder, const std::string& name) {
    std::error_code error;
    if (!fs::is_empty(folder, error)) {
      if (error) return FolderFailure(folder, error);
      for (const auto& path : FolderItemsInWindowsOrder(folder)) {
        const std::string child = name + "/" + Utf8Name(path.filename());
        std::error_code statusError;
        const auto status = fs::status(path, statusError);
        std::string failure;
        if (fs::is_directory(status)) {
          failure = AddFolder(path, child);
        } else if (fs::is_regular_file(status) && !IsSelf(path)) {
          failure = AddFile(path, child);
        }
        if (!failure.empty()) return failure;
      }
      return {};
    }
    if (error) return FolderFailure(folder, error);
    const zip_int64_t index = zip_dir_add(archive_, name.c_str(), NameEncoding(name));
    if (index < 0) return Failure(name);
    zip_file_set_mtime(archive_, static_cast<zip_uint64_t>(index), FileTime(folder), 0);
    return {};
  }

  std::string AddFile(const fs::path& file, const std::string& name) {
    // The file is opened and read only while the archive is written, in one streaming pass.
    auto* state = new FileSource(file, failure_);
    const time_t mtime = state->ModificationTime();
    zip_source_t* source = zip_source_function(archive_, &FileSource::Callback, state);
    if (source == nullptr) {
      delete state;
      return Failure(Utf8Name(file));
    }
    const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, NameEncoding(name));
    if (index < 0) {
      zip_source_free(source);  // frees the state too
      return Failure(name);
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    const auto [method, level] = Method();
    if (zip_set_file_compression(archive_, entry, method, level) != 0 ||
        zip_file_set_mtime(archive_, entry, mtime, 0) != 0) {
      return Failure(name);
    }
    return {};
  }

  bool IsSelf(const fs::path& path) const {
    std::error_code error;
    return fs::equivalent(path, self_, error);
  }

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

  std::string FolderFailure(const fs::path& folder, const std::error_code& error) {
    systemError_ = error.value();
    return "cannot read the folder '" + Utf8Name(folder) + "': " + error.message();
  }

  std::string Failure(const std::string& what) const {
    return "cannot add '" + what + "': " + zip_strerror(archive_);
  }

  zip_t* archive_;
  fs::path self_;
  ZipCompression compression_;
  FileFailure& failure_;
  int systemError_ = 0;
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
  std::vector<fs::path> items;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    items.push_back(it->path());
  }
  std::sort(items.begin(), items.end(), ComesBeforeInWindowsOrder);
  return items;
}

ZipOutcome WriteZipArchive(const std::vector<fs::path>& items, const fs::path& archive,
                           ZipCompression compression, bool allowEmpty) {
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
  EntryAdder adder(zip.get(), archive, compression, fileFailure);
  for (const auto& item : items) {
    if (auto failure = adder.AddItem(item); !failure.empty()) {
      return {failure, 0, adder.SystemError()};
    }
  }
  if (zip_get_num_entries(zip.get(), 0) == 0) {
    if (allowEmpty) return WriteEmptyArchive(archive);
    return {"there is nothing to archive", 0, 0};
  }
  if (zip_close(zip.get()) != 0) return ArchiveFailure(zip.get(), archive, fileFailure);
  zip.release();  // closed
  return {};
}

}  // namespace korvant::platform
