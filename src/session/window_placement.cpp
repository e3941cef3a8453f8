/*
 * Keeps a window's state, place and size in an INI section and gives them back to the user
 * interface. Saving writes the values that describe a normal window and deletes the others;
 * reading turns each missing key into an empty value, so the two agree on what is unknown.
 */
#include "session/window_placement.h"

#include <charconv>
#include <optional>
#include <string>

namespace korvant {
namespace {

// A missing key gives no value, which differs from false; a present one is true for exactly "Yes",
// letter case included.
std::optional<bool> ReadYesNo(const platform::IniFile& ini, std::string_view section,
                              std::string_view key) {
  const auto value = ini.Read(section, key);
  if (!value) return std::nullopt;
  return *value == "Yes";
}

// Reads decimal digits with an optional minus sign and ignores what follows them: "120px" gives
// 120. Text that does not start so, such as " 120" or "+120", gives no value, and neither does a
// number too large for int.
std::optional<int> ReadNumber(const platform::IniFile& ini, std::string_view section,
                              std::string_view key) {
  const auto value = ini.Read(section, key);
  if (!value) return std::nullopt;
  int number = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number);
  if (error != std::errc() || end == value->data()) return std::nullopt;
  return number;
}

}  // namespace

platform::SavedPlacement ReadSavedPlacement(const platform::IniFile& ini,
                                            std::string_view section) {
  platform::SavedPlacement saved;
  saved.maximize = ReadYesNo(ini, section, "Maximize");
  saved.minimize = ReadYesNo(ini, section, "Minimize");
  saved.x = ReadNumber(ini, section, "XPos");
  saved.y = ReadNumber(ini, section, "YPos");
  saved.width = ReadNumber(ini, section, "Width");
  saved.height = ReadNumber(ini, section, "Height");
  return saved;
}

void RestoreWindowPlacement(platform::UserInterface& ui, platform::WindowId window,
                            const platform::IniFile& ini, std::string_view section) {
  // A missing section changes nothing: the window keeps the platform's default place and size.
  if (!ini.HasSection(section)) return;
  ui.RestorePlacement(window, ReadSavedPlacement(ini, section));
}

void SaveWindowPlacement(platform::IniFile& ini, std::string_view section,
                         const platform::WindowPlacement& placement) {
  // A file that cannot be written (a read-only folder) simply keeps nothing.
  ini.Write(section, "Maximize", placement.maximized ? "Yes" : "No");
  ini.Write(section, "Minimize", placement.minimized ? "Yes" : "No");
  // A maximized or minimized window's coordinates are not those of its normal state. Deleting the
  // keys also removes values from an earlier save, which would otherwise be read back with the new
  // state.
  const bool normal = !placement.maximized && !placement.minimized;
  if (normal) {
    ini.Write(section, "XPos", std::to_string(placement.x));
    ini.Write(section, "YPos", std::to_string(placement.y));
  } else {
    ini.DeleteKey(section, "XPos");
    ini.DeleteKey(section, "YPos");
  }
  // A window of fixed size keeps its position but no size.
  if (normal && placement.resizable) {
    ini.Write(section, "Width", std::to_string(placement.width));
    ini.Write(section, "Height", std::to_string(placement.height));
  } else {
    ini.DeleteKey(section, "Width");
    ini.DeleteKey(section, "Height");
  }
}

}  // namespace korvant
