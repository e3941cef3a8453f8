#include "platform/system_error_text.h"

#include <windows.h>

#include <string_view>

namespace korvant::platform {
namespace {

constexpr DWORD kMessageFlags =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;

// The maximum-width flag joins the message's own lines, but a line break written into the message
// text (%n) is kept: it becomes a blank too, so the text stays on one line.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  const auto end = line.find_last_not_of(' ');
  line.erase(end == std::string::npos ? 0 : end + 1);
  return line;
}

// A message longer than the room asked for makes FormatMessageA fail; the system's own copy of it
// is then cut to the room instead of losing the whole text.
std::string LongMessage(std::uint32_t code, std::size_t capacity) {
  char* allocated = nullptr;
  const DWORD length = ::FormatMessageA(kMessageFlags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                                        code, 0, reinterpret_cast<char*>(&allocated), 0, nullptr);
  if (length == 0 || allocated == nullptr) return {};
  std::string text = OneLine(std::string_view(allocated, length).substr(0, capacity));
  ::LocalFree(allocated);
  return text;
}

}  // namespace

std::string SystemMessage(std::uint32_t code, std::size_t capacity) {
  if (capacity == 0) return {};
  std::string buffer(capacity + 1, '\0');
  const DWORD length = ::FormatMessageA(kMessageFlags, nullptr, code, 0, buffer.data(),
                                        static_cast<DWORD>(capacity), nullptr);
  if (length == 0) {
    return ::GetLastError() == ERROR_INSUFFICIENT_BUFFER ? LongMessage(code, capacity)
                                                         : std::string();
  }
  return OneLine(std::string_view(buffer.data(), length));
}

}  // namespace korvant::platform
