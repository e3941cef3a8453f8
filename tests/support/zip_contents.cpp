/*
 * Reads a ZIP archive or a folder tree into a map from relative name to whole content, so the two
 * can be compared directly. Both sides use UTF-8 names with "/" separators and leave folders out,
 * so an empty folder shows in neither map.
 */
#include "support/zip_contents.h"

#include <zip.h>

#include <memory>
#include <stdexcept>

#include "support/sandbox.h"

namespace korvant::testing {

namespace fs = std::filesystem;

namespace {

// libzip takes UTF-8 names on every host, and archives name their entries in UTF-8.
std::string Utf8(const std::u8string& text) {
  return std::string(text.begin(), text.end());
}

}  // namespace

std::map<std::string, std::string> ZipContents(const fs::path& archive) {
  int error = 0;
  // Discarding closes the archive without writing anything, also when an exception leaves the
  // function.
  std::unique_ptr<zip_t, decltype(&zip_discard)> zip(
      zip_open(Utf8(archive.u8string()).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error), &zip_discard);
  if (!zip) throw std::runtime_error("cannot open archive " + Utf8(archive.u8string()));
  std::map<std::string, std::string> contents;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
      throw std::runtime_error("cannot read an entry of " + Utf8(archive.u8string()));
    }
    const std::string name = stat.name;
    if (!name.empty() && name.back() == '/') continue;
    // Sized from the entry's uncompressed length, so one read can fill it.
    std::string data(static_cast<std::size_t>(stat.size), '\0');
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
        zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0), &zip_fclose);
    // A short read counts as failure, so a damaged entry never passes as shorter content; an empty
    // entry reads 0 of 0 bytes and is kept.
    if (!file ||
        zip_fread(file.get(), data.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) {
      throw std::runtime_error(std::string("cannot read entry ") + stat.name);
    }
    contents[name] = data;
  }
  return contents;
}

std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = Utf8(fs::relative(entry.path(), folder).generic_u8string());
    if (entry.is_regular_file()) contents[relative] = Sandbox::ReadFile(entry.path());
  }
  return contents;
}

}  // namespace korvant::testing
