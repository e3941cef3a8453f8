#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace korvant::testing {

// A store other than OpenSSH for one test (tools/store/other_store.py: AsyncSSH's SFTP server
// over a fresh folder), which the program is pointed at while this lives. Its account is
// "winkel-kassa1", so its cloud folder is "/C:/Installaties/winkel/Installer".
class OtherStore {
 public:
  enum class LongNames { kLs, kBare, kIso };
  struct Shape {
    LongNames longNames = LongNames::kLs;
    bool noOverwrite = false;  // no appending to or overwriting a file that is there
  };
  explicit OtherStore(const Shape& shape);
  ~OtherStore();
  OtherStore(const OtherStore&) = delete;
  OtherStore& operator=(const OtherStore&) = delete;

  static constexpr const char* kUser = "winkel-kassa1";
  static constexpr const char* kPassword = "geheim-7";
  std::filesystem::path InstallationSet() const;
  std::filesystem::path CloudInstaller() const;

 private:
  std::filesystem::path root_;
  pid_t pid_ = -1;
  std::string previousHost_;
  std::string previousKey_;
};

}  // namespace korvant::testing
