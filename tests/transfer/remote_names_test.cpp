/*
 * Checks the rules that carry names between a store that lists them in UTF-8 and a Windows folder
 * with Windows-1252 names: which names such a folder can hold, how a listed name is converted, and
 * how a path is quoted for a command.
 */
#include "transfer/client/remote_names.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace korvant {
namespace {

TEST(RemoteNames, WhatAWindowsFolderCanHold) {
  struct Case {
    const char* name;
    bool holds;
  };
  // Device names are refused in either case and with any extension. What counts is the part before
  // the first dot, without trailing blanks, so "CON .txt" is refused and "x.CON" is not.
  const std::array<Case, 37> cases = {{
      {"Setup.exe", true},
      {"Kopi\xEBren.txt", true},
      {"two words.txt", true},
      {".hidden", true},
      {"a#b%c.txt", true},
      {"CONSOLE", true},
      {"CON_x.txt", true},
      {"COM10", true},
      {"COM0", true},
      {"LPT0.log", true},
      {"NULL", true},
      {"x.CON", true},
      {"CON", false},
      {"con", false},
      {"Con.txt", false},
      {"CON.tar.gz", false},
      {"CON .txt", false},
      {"PRN", false},
      {"aux.h", false},
      {"NUL", false},
      {"COM1", false},
      {"com9.txt", false},
      {"COM\xB9", false},
      {"LPT\xB3.x", false},
      {"LPT5", false},
      {"a<b", false},
      {"a>b", false},
      {"a|b", false},
      {"a*b", false},
      {"a\"b", false},
      {"a?b", false},
      {"tab\tname", false},
      {"eindigt.", false},
      {"eindigt ", false},
      {"..\\x", false},
      {"C:x", false},
      {"", false},
  }};
  for (const auto& c : cases) EXPECT_EQ(WindowsCanHoldName(c.name), c.holds) << c.name;
}

TEST(RemoteNames, ListedNamesBackToWindows1252) {
  struct Case {
    const char* listed;
    std::optional<std::string> local;
  };
  // The literal before "dz" is split because 'd' is a hex digit and would otherwise join the \xB3
  // escape.
  const std::array<Case, 6> cases = {{
      {"plain.txt", "plain.txt"},
      {"Kopi\xC3\xABren.txt", "Kopi\xEBren.txt"},
      {"\xE2\x82\xAC.txt", "\x80.txt"},
      {"raw\xEB.txt", std::nullopt},  // no UTF-8
      {"\xC5\x81\xC3\xB3"
       "dz",
       std::nullopt},  // a letter outside Windows-1252
      {"?.txt", "?.txt"},
  }};
  for (const auto& c : cases) EXPECT_EQ(NameFromServer(c.listed), c.local) << c.listed;
}

// The session's quote commands read a double-quoted path with backslash escapes.
TEST(RemoteNames, PathsInCommandsAreQuotedInUtf8) {
  // Quote and backslash each get a backslash in front, and byte 0x80, the euro sign, becomes E2 82
  // AC.
  EXPECT_EQ(QuotedServerPath("/C:/a \"b\"\\c\x80"), "\"/C:/a \\\"b\\\"\\\\c\xE2\x82\xAC\"");
}

}  // namespace
}  // namespace korvant
