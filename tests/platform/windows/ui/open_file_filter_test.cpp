// The open-file dialog's filter list as GetOpenFileNameA reads it.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/windows/dialog_boxes.h"

namespace korvant {
namespace {

using namespace std::string_literals;

TEST(OpenFileFilter, PiecesAreSplitAtTheBarsAndKeepTheirBlanks) {
  struct Case {
    const char* name;
    std::string filter;
    std::string list;
  };
  const std::array kCases{
      // The installation search's filter: description "Tarvo.exe ", pattern " *.exe".
      Case{"one pair with blanks", "Tarvo.exe | *.exe", "Tarvo.exe \0 *.exe\0\0"s},
      Case{"two pairs", "Programma|*.exe|Alles|*.*", "Programma\0*.exe\0Alles\0*.*\0\0"s},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::OpenFileFilter(c.filter), c.list);
  }
}

}  // namespace
}  // namespace korvant
