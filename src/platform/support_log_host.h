#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvant::platform {

// What the support log takes from its host.

// The per-user folder the log's own folder goes into, or nothing when the host names none.
std::optional<std::filesystem::path> SupportLogBaseFolder();
// The name of the log's own folder there.
std::filesystem::path SupportLogFolderName();
// A path as the user's messages show it.
std::string ShownPath(const std::filesystem::path& path);
// The local time, "YYYY-MM-DD hh:mm:ss.mmm".
std::string LocalTimestamp();

}  // namespace korvant::platform
