#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/folder_archive.h"

namespace korvant::platform {

// Reads `into.size()` bytes of the archive at `offset`; false when they cannot all be read.
using ArchiveBytesAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> into)>;

struct ZipStructure {
  std::vector<ArchiveEntry> entries;  // as the central directory lists them
  std::string fault;                  // the first thing a strict reader refuses; empty for none
};

// An archive of `size` bytes read as the strict readers read it (Python's zipfile, Info-ZIP's
// unzip, .NET's ZipArchive): one end of central directory record, and the ZIP64 end records
// wherever it marks a count or position as theirs (0xFFFF, 0xFFFFFFFF), each value agreeing with
// the other record; the central directory exactly where and as long as they say, with the number
// of entries they say; each entry's extra fields within their length, and a ZIP64 extra field
// holding every size and offset its header marks as 0xFFFFFFFF; each entry's local header where
// the entry says, with the same name, method and (without a data descriptor) CRC and sizes, its
// data ending before the central directory.
ZipStructure ReadZipStructure(std::uint64_t size, const ArchiveBytesAt& bytesAt);

}  // namespace korvant::platform
