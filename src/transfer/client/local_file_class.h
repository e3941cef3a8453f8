#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/local_file.h"

namespace korvant {

// The local file a transfer writes into or reads from. It opens lazily: the first callback that
// needs the file opens it, so a download that delivers no data creates no file.
class TLocalFileClass {
 public:
  static constexpr std::size_t kMaxName = 259;

  TLocalFileClass() = default;
  TLocalFileClass(const TLocalFileClass&) = delete;
  TLocalFileClass& operator=(const TLocalFileClass&) = delete;
  virtual ~TLocalFileClass() { Close(); }

  // Names the file (trailing blanks removed, cut at 259 characters); an open file is closed first.
  void Init(std::string_view fileName);
  // Both do nothing when the file is open already, whatever its mode.
  bool OpenForRead();
  // Creates the file, truncating an existing one; with SetAppend(true) an existing file is kept
  // and written at its end.
  bool OpenForWrite();
  void SetAppend(bool append) { append_ = append; }
  bool Read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead);
  bool Write(const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten);
  virtual bool Close();
  bool Seek(std::int64_t offset) { return FHANDLE.Seek(offset); }
  bool Size(std::int64_t& size) { return FHANDLE.Size(size); }
  std::string GetFileName() const { return FILENAME; }
  std::uint32_t LastError() const { return FHANDLE.LastError(); }
  // Told of every block written, in order: a download's bytes as they land.
  using WriteWatch = std::function<void(const char* data, std::size_t count)>;
  void WatchWrites(WriteWatch watch) { writeWatch_ = std::move(watch); }
  void Written(const char* data, std::size_t count) const {
    if (writeWatch_) writeWatch_(data, count);
  }

  std::string FILENAME;
  platform::LocalFileHandle FHANDLE;
  std::int64_t FPOSITION = 0;  // bytes written so far; 64 bits, as files pass 2 GiB

 private:
  bool append_ = false;
  WriteWatch writeWatch_;
};

}  // namespace korvant
