// Archives read as the strict readers read them. Each fixture is a small archive built here field
// by field, sound or with one fault a strict reader refuses (the first being the shape libzip
// 1.7.3 gave a file of exactly 0xFFFFFFFF bytes).
#include "platform/zip_structure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvant::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lowest byte first, as ZIP stores its numbers: 0x0102 in width 2 becomes 02 01. Bytes of the
// value beyond the width are dropped.
void Put(Bytes& bytes, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Also takes the record signatures, which arrive as C strings; that works because none of them
// contains a zero byte.
void Put(Bytes& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// One stored entry, its fields as a writer may get them right or wrong.
struct Fixture {
  std::string name = "data/a.txt";
  std::string data = "abc";
  bool markSizes = false;       // central sizes 0xFFFFFFFF
  int zip64Values = 0;          // 8-byte values in the central ZIP64 extra field (-1: none)
  std::string localName = {};   // empty: the entry's
  std::uint32_t localSize = 0;  // 0: the entry's
  bool markCount = false;       // end record's count 0xFFFF
  bool zip64End = false;        // ZIP64 end records
  // Added only to the offset the end record states; the directory itself does not move.
  std::uint32_t directoryShift = 0;
};

// Lays the archive out in file order: local header, data, central directory, the optional ZIP64
// records, end record. Offsets and lengths are taken from the size reached so far, so moving a
// step changes what the later records state.
Bytes Build(const Fixture& f) {
  const std::uint32_t crc = 0x352441C2;  // of "abc"
  const std::uint32_t size =
      f.localSize != 0 ? f.localSize : static_cast<std::uint32_t>(f.data.size());
  Bytes zip;
  Put(zip, "PK\x03\x04");
  // Version, flags, method 0 (stored), time and date, then the CRC. Being stored, the entry has
  // equal compressed and uncompressed sizes.
  Put(zip, 20, 2), Put(zip, 0, 2), Put(zip, 0, 2), Put(zip, 0, 4), Put(zip, crc, 4);
  Put(zip, size, 4), Put(zip, size, 4);
  const std::string localName = f.localName.empty() ? f.name : f.localName;
  Put(zip, localName.size(), 2), Put(zip, 0, 2), Put(zip, localName), Put(zip, f.data);

  const std::uint64_t directoryAt = zip.size();
  Bytes extra;
  // With sizes marked, 0 values still writes a field, a bare header of length 0, while -1 writes
  // none at all. With 1 value the length is 8 and only one of the two marked sizes has its value.
  if (f.zip64Values >= 0 && (f.markSizes || f.zip64Values > 0)) {
    Put(extra, 1, 2), Put(extra, 8 * f.zip64Values, 2);
    for (int i = 0; i < f.zip64Values; ++i) Put(extra, f.data.size(), 8);
  }
  // Only the central header is marked; the local header keeps its 32-bit sizes.
  const std::uint64_t centralSize = f.markSizes ? 0xFFFFFFFF : f.data.size();
  Put(zip, "PK\x01\x02");
  Put(zip, 45, 2), Put(zip, 45, 2), Put(zip, 0, 2), Put(zip, 0, 2), Put(zip, 0, 4);
  Put(zip, crc, 4), Put(zip, centralSize, 4), Put(zip, centralSize, 4);
  Put(zip, f.name.size(), 2), Put(zip, extra.size(), 2), Put(zip, 0, 2), Put(zip, 0, 2);
  // The last number is the local header's offset, 0 because the only entry starts the archive.
  Put(zip, 0, 2), Put(zip, 0, 4), Put(zip, 0, 4), Put(zip, f.name);
  zip.insert(zip.end(), extra.begin(), extra.end());
  // Measured before any ZIP64 records are added, since they are not part of the directory.
  const std::uint64_t directorySize = zip.size() - directoryAt;

  if (f.zip64End) {
    const std::uint64_t recordAt = zip.size();
    Put(zip, "PK\x06\x06");
    // 44 counts what follows the length field itself: 2 + 2 + 4 + 4 and four 8-byte values.
    Put(zip, 44, 8), Put(zip, 45, 2), Put(zip, 45, 2), Put(zip, 0, 4), Put(zip, 0, 4);
    Put(zip, 1, 8), Put(zip, 1, 8), Put(zip, directorySize, 8), Put(zip, directoryAt, 8);
    Put(zip, "PK\x06\x07");
    // The locator points back to the start of the ZIP64 end record, hence the offset saved before
    // writing it.
    Put(zip, 0, 4), Put(zip, recordAt, 8), Put(zip, 1, 4);
  }
  Put(zip, "PK\x05\x06");
  Put(zip, 0, 2), Put(zip, 0, 2);
  Put(zip, f.markCount ? 0xFFFF : 1, 2), Put(zip, f.markCount ? 0xFFFF : 1, 2);
  // In the sound fixture the directory starts at 30 + 10 + 3 = 43 and is 46 + 10 = 56 long, so it
  // ends at 99, where the end record begins. A shift of 1 makes the stated end 100.
  Put(zip, directorySize, 4), Put(zip, directoryAt + f.directoryShift, 4), Put(zip, 0, 2);
  return zip;
}

ZipStructure ReadBytes(const Bytes& zip) {
  return ReadZipStructure(zip.size(), [&zip](std::uint64_t offset, std::span<std::uint8_t> into) {
    // A range reaching past the end fails as a whole, with nothing copied; one ending exactly at
    // the last byte is read.
    if (offset + into.size() > zip.size()) return false;
    std::copy_n(zip.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return true;
  });
}

TEST(ZipStructure, WhatStrictReadersRefuseIsRefused) {
  struct Case {
    const char* name;
    Fixture fixture;
    const char* fault;  // empty: read, with its one entry
  };
  const std::array<Case, 10> cases = {{
      {"sound", {}, ""},
      {"sizes marked as ZIP64 and given in its extra field",
       {.markSizes = true, .zip64Values = 2},
       ""},
      {"ZIP64 end records with the end record's marks", {.markCount = true, .zip64End = true}, ""},
      {"sizes marked as ZIP64, its extra field empty",
       {.markSizes = true, .zip64Values = 0},
       "a ZIP64 extra field lacks a value its header marks"},
      {"sizes marked as ZIP64, one of them given",
       {.markSizes = true, .zip64Values = 1},
       "a ZIP64 extra field lacks a value its header marks"},
      {"sizes marked as ZIP64 without an extra field",
       {.markSizes = true, .zip64Values = -1},
       "a size or offset marked as ZIP64 without a ZIP64 extra field"},
      {"the count marked as ZIP64 without ZIP64 end records",
       {.markCount = true},
       "an end record that marks values as ZIP64 without a ZIP64 end record"},
      {"a local header of another name",
       {.localName = "data/b.txt"},
       "a local header of another name"},
      {"a local header of other sizes",
       {.localSize = 2},
       "a local header whose CRC or sizes differ from its entry's"},
      {"the directory not where the end record says",
       {.directoryShift = 1},
       "a central directory that does not end where the end records begin"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZipStructure structure = ReadBytes(Build(c.fixture));
    EXPECT_EQ(structure.fault, c.fault);
    if (*c.fault == '\0') {
      // The size is 3 even where the central header holds 0xFFFFFFFF, so it has to come from the
      // extra field there.
      EXPECT_EQ(structure.entries, (std::vector<ArchiveEntry>{{"data/a.txt", 3}}));
    } else {
      // A refused archive yields no entries, not even those read before the fault.
      EXPECT_TRUE(structure.entries.empty());
    }
  }
}

}  // namespace
}  // namespace korvant::platform
