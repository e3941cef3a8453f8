/*
 * Both writers go through Put and differ in its last argument alone, which says whether a missing
 * file may be created.
 */
#include "platform/ini_file.h"

namespace korvant::platform {

std::uint32_t IniFile::Write(std::string_view section, std::string_view key,
                             std::string_view value) {
  return Put(section, key, value, true);
}

std::uint32_t IniFile::Edit(std::string_view section, std::string_view key,
                            std::string_view value) {
  return Put(section, key, value, false);
}

}  // namespace korvant::platform
