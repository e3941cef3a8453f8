#pragma once

#include <filesystem>
#include <string>

#include "platform/held_file.h"
#include "transfer/steps/file_digest.h"
#include "transfer/steps/whole_file_transfers.h"

namespace korvant::testing {

// The temporary file an upload of `name` left in a cloud folder (name + "." + digest + ".part"),
// or the empty path when there is none.
inline std::filesystem::path PartIn(const std::filesystem::path& cloud, const std::string& name) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(cloud, error), end; !error && it != end;
       it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() == name.size() + 1 + 16 + 5 && entry.rfind(name + ".", 0) == 0 &&
        entry.ends_with(".part")) {
      return it->path();
    }
  }
  return {};
}

// The temporary name the upload of a local file (a Windows path) under `name` goes to.
inline std::string PartNameOf(const std::string& localFile, const std::string& name) {
  platform::HeldFile held;
  if (held.Hold(localFile) != 0) return {};
  return PartName(name, FileSha256(held).value_or(""));
}

}  // namespace korvant::testing
