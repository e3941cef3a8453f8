/*
 * Supplies the Linux values a support log needs: a base folder from the environment, a folder
 * name, a path's text form and a local timestamp.
 */
#include "platform/support_log_host.h"

#include <stdio.h>
#include <time.h>

#include "platform/environment.h"

namespace korvant::platform {

std::optional<std::filesystem::path> SupportLogBaseFolder() {
  // The XDG base directories: a relative XDG_STATE_HOME is to be ignored.
  if (const auto state = EnvironmentValue("XDG_STATE_HOME"); state && state->starts_with('/')) {
    return std::filesystem::path(*state);
  }
  if (const auto home = EnvironmentValue("HOME"); home && home->starts_with('/')) {
    return std::filesystem::path(*home) / ".local" / "state";
  }
  // Neither variable holds an absolute path, so there is no folder to offer and the caller must do
  // without one.
  return std::nullopt;
}

std::filesystem::path SupportLogFolderName() {
  return "korvant";
}

std::string ShownPath(const std::filesystem::path& path) {
  return path.string();
}

std::string LocalTimestamp() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  // Milliseconds are cut, not rounded: 999,999,999 ns prints as .999, so the field stays three
  // digits wide.
  char text[64];
  ::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d.%03ld", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
             now.tv_nsec / 1000000);
  return text;
}

}  // namespace korvant::platform
