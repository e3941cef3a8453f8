/*
 * Checks the exact sentence ArchiveDifference returns when the entries of an archive are held
 * against those of one fixed folder. Each row changes the folder's entry list in one respect, and
 * an empty sentence means that the two agree. A name ending in a separator counts as a folder, any
 * other as a file with a size.
 */
#include "migrate/archive_check.h"

#include <gtest/gtest.h>

#include <array>

namespace korvant {
namespace {

using Entries = std::vector<platform::ArchiveEntry>;

// What the walk of a folder expects: two files, one of them below a folder, and an empty folder.
const Entries kFolder = {{"2024/boek.dat", 9}, {"klant.dat", 7}, {"leeg/", 0}};

struct DifferenceCase {
  const char* name;
  Entries found;
  const char* difference;
};

// The expected counts take in files only: kFolder has three entries, yet the sentences speak of 2
// files. With several differences one is told: the empty list also lacks "leeg/", but only the
// files are named, and "Klant.dat" is reported as the missing "klant.dat", not as a stray file.
TEST(ArchiveDifference, EveryFileWithItsSizeAndEveryFolder) {
  const std::array cases = {
      DifferenceCase{"the same entries", kFolder, ""},
      // Windows PowerShell 5.1 separates with "\" and gives folders entries of their own.
      DifferenceCase{"another separator, folder entries",
                     {{"2024\\", 0}, {"2024\\boek.dat", 9}, {"klant.dat", 7}, {"leeg\\", 0}},
                     ""},
      DifferenceCase{"a file left out",
                     {{"2024/boek.dat", 9}, {"leeg/", 0}},
                     "lacks 1 of the folder's 2 files ('klant.dat')"},
      DifferenceCase{"every file left out",
                     {},
                     "lacks 2 of the folder's 2 files ('2024/boek.dat' and others)"},
      DifferenceCase{"a file cut short",
                     {{"2024/boek.dat", 9}, {"klant.dat", 6}, {"leeg/", 0}},
                     "holds 'klant.dat' with 6 bytes, the folder's file has 7"},
      DifferenceCase{"a file of another folder",
                     {{"2024/boek.dat", 9}, {"klant.dat", 7}, {"leeg/", 0}, {"vreemd.dat", 1}},
                     "holds 'vreemd.dat', no file of the folder"},
      DifferenceCase{"a name in another letter case",
                     {{"2024/boek.dat", 9}, {"Klant.dat", 7}, {"leeg/", 0}},
                     "lacks 1 of the folder's 2 files ('klant.dat')"},
      DifferenceCase{"an empty folder left out",
                     {{"2024/boek.dat", 9}, {"klant.dat", 7}},
                     "lacks the folder 'leeg/'"},
      DifferenceCase{"a folder of its own",
                     {{"2024/boek.dat", 9}, {"klant.dat", 7}, {"leeg/", 0}, {"extra/", 0}},
                     "holds 'extra/', no folder of it"},
      DifferenceCase{"a file twice",
                     {{"2024/boek.dat", 9}, {"klant.dat", 7}, {"klant.dat", 7}, {"leeg/", 0}},
                     "holds 'klant.dat' twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder comes first and the archive's entries second; swapped, a left-out file would read
    // as one too many.
    EXPECT_EQ(ArchiveDifference(kFolder, c.found), c.difference);
  }
}

}  // namespace
}  // namespace korvant
