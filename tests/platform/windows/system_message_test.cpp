#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cctype>

#include "platform/system_error_text.h"

// Wine's message texts are its own ("File not found.") and differ from Windows'; the tests
// compare with what the system itself says for the code, so they hold on both.

namespace korvant::platform {
namespace {

// The system's text as FormatMessage gives it without any width limit, its line breaks and runs
// of blanks made single blanks.
std::string SystemTextInWords(std::uint32_t code) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string words;
  for (DWORD i = 0; i < length; ++i) {
    const bool blank = std::isspace(static_cast<unsigned char>(text[i])) != 0;
    if (!blank) {
      words += text[i];
    } else if (!words.empty() && words.back() != ' ') {
      words += ' ';
    }
  }
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

std::string InWords(const std::string& text) {
  std::string words;
  for (char c : text) {
    if (c != ' ' || (!words.empty() && words.back() != ' ')) words += c;
  }
  return words;
}

constexpr std::size_t kRoom = 511;

TEST(SystemMessageTest, TheSystemsTextForTheCodeOnOneLineWithoutTrailingBlanks) {
  const std::array<std::uint32_t, 9> codes = {2, 3, 5, 32, 87, 112, 193, 206, 740};
  for (const auto code : codes) {
    SCOPED_TRACE(code);
    const std::string text = SystemMessage(code, kRoom);
    EXPECT_EQ(InWords(text), SystemTextInWords(code));
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    if (!text.empty()) {
      EXPECT_NE(text.back(), ' ');
    }
  }
  // The codes the program reports most have a text everywhere.
  EXPECT_FALSE(SystemMessage(2, kRoom).empty());
  EXPECT_FALSE(SystemMessage(5, kRoom).empty());
}

TEST(SystemMessageTest, ACodeWithoutMessageGivesAnEmptyText) {
  EXPECT_EQ(SystemMessage(0x3FFF0000u, kRoom), "");
}

TEST(SystemMessageTest, ATextLongerThanTheRoomIsCutNotLost) {
  const std::string whole = SystemMessage(2, kRoom);
  ASSERT_GT(whole.size(), 6u);
  const std::string cut = SystemMessage(2, 6);
  EXPECT_EQ(cut, whole.substr(0, cut.size()));
  EXPECT_GE(cut.size(), 1u);
  EXPECT_LE(cut.size(), 6u);
}

}  // namespace
}  // namespace korvant::platform
