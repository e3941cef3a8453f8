#include "transfer/client/remote_names.h"

#include <array>

#include "shared/windows1252.h"

namespace korvant {

std::string ServerPath(std::string_view path1252) {
  return Windows1252ToUtf8(path1252);
}

std::string UrlPath(std::string_view path1252) {
  const std::string server = ServerPath(path1252);
  std::string path;
  path.reserve(server.size());
  for (const char c : server) {
    switch (c) {
      case '%':
        path += "%25";
        break;
      case '#':
        path += "%23";
        break;
      case '?':
        path += "%3F";
        break;
      default:
        path += c;
        break;
    }
  }
  return path;
}

std::string QuotedServerPath(std::string_view path1252) {
  std::string quoted = "\"";
  for (const char c : ServerPath(path1252)) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::optional<std::string> NameFromServer(std::string_view utf8Name) {
  // The conversion puts "?" where it finds no Windows-1252 form; only a name that converts back
  // to the same bytes has one.
  std::string name = Utf8ToWindows1252(utf8Name);
  if (Windows1252ToUtf8(name) != utf8Name) return std::nullopt;
  return name;
}

namespace {

// The names Windows keeps for devices; "COM" and "LPT" with a superscript digit count too.
bool IsDeviceName(std::string_view base) {
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  const std::string upper = UpperCase1252(base);
  for (const auto plain : kPlain) {
    if (upper == plain) return true;
  }
  if (upper.size() != 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0))
    return false;
  const auto digit = static_cast<unsigned char>(upper[3]);
  return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

}  // namespace

bool WindowsCanHoldName(std::string_view name1252) {
  if (name1252.empty()) return false;
  for (const char c : name1252) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::string_view("\\/:<>|*\"?").find(c) != std::string_view::npos) return false;
  }
  if (name1252.back() == '.' || name1252.back() == ' ') return false;
  // "CON.txt" and "con .log" name the device too: the part before the first dot, trailing
  // blanks left out.
  std::string_view base = name1252.substr(0, name1252.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  return !IsDeviceName(base);
}

}  // namespace korvant
