#include "platform/support_log.h"

#include <memory>
#include <string>
#include <system_error>

#include "platform/support_log_file.h"
#include "platform/support_log_host.h"

namespace korvant::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kLimit = 1 << 20;
constexpr int kKept = 3;

// The labels of libcurl's data events in the trace: their lines hold the bytes of files.
bool CarriesFileData(std::string_view line) {
  constexpr std::string_view kDataLabels[] = {
      "[libcurl] DATA_IN:", "[libcurl] DATA_OUT:", "[libcurl] SSL_DATA_IN:",
      "[libcurl] SSL_DATA_OUT:", "[libcurl] Unknown info type:"};
  for (const std::string_view label : kDataLabels) {
    if (line.starts_with(label)) return true;
  }
  return false;
}

// Opened once, on first use; nothing when the host names no folder or the file cannot be made.
SupportLogFile* Log() {
  static const std::unique_ptr<SupportLogFile> log = []() -> std::unique_ptr<SupportLogFile> {
    const auto base = SupportLogBaseFolder();
    if (!base) return nullptr;
    const fs::path folder = *base / SupportLogFolderName();
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
      fs::create_directories(folder, error);
      if (error) return nullptr;
      fs::permissions(folder, fs::perms::owner_all, error);
    }
    auto opened = std::make_unique<SupportLogFile>(folder / "KorvantUploader.log", kLimit, kKept);
    // The file exists from here on, so its path can be shown even before the first trace line.
    if (!opened->Write({})) return nullptr;
    return opened;
  }();
  return log.get();
}

}  // namespace

bool SupportLogOpen() {
  return Log() != nullptr;
}

void WriteSupportLog(std::string_view line) {
  SupportLogFile* log = Log();
  if (log == nullptr || CarriesFileData(line)) return;
  line = line.substr(0, line.find('\0'));
  // libcurl's header lines end in their own line break; one per entry.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::string entry = LocalTimestamp();
  entry.reserve(entry.size() + 2 + line.size());
  entry.append(" ").append(line).append("\n");
  log->Write(entry);
}

std::string SupportLogPath() {
  const SupportLogFile* log = Log();
  return log == nullptr ? std::string() : ShownPath(log->Path());
}

}  // namespace korvant::platform
