#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace korvant {

// The files of the installation set this run fetched whole from the store (from their first
// byte, in one download), with the size and SHA-256 of the bytes that arrived. While a run lives,
// the store-copy check (store_copy.h) takes a held local copy of exactly those bytes for the
// store's file instead of reading the store's once more. A file continued from an earlier run's
// part is not noted: only its ends were compared with the store's. It also keeps each file's size
// as the run's listing of the set gave it, so a local copy of another size is fetched again
// without asking the store first. One run at a time; the last one made is the current one.
class RunFetches {
 public:
  struct Fetched {
    std::int64_t size = 0;
    std::string sha256;
  };

  RunFetches();
  ~RunFetches();
  RunFetches(const RunFetches&) = delete;
  RunFetches& operator=(const RunFetches&) = delete;

  // Notes the local file as fetched with these bytes (nothing outside a run).
  static void Note(const std::string& localPath, const Fetched& fetched);
  // What was noted for the local file, or null (always outside a run).
  static const Fetched* Find(const std::string& localPath);
  // Notes the size the set's listing gave for the file that lands at `localPath`.
  static void NoteListedSize(const std::string& localPath, std::int64_t size);
  // That size, or nothing (always outside a run).
  static std::optional<std::int64_t> ListedSize(const std::string& localPath);

 private:
  std::map<std::string, Fetched> fetched_;
  std::map<std::string, std::int64_t> listed_;
  RunFetches* outer_ = nullptr;
};

}  // namespace korvant
