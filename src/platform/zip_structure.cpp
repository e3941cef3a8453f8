/*
 * Checks a ZIP archive from its end to its beginning and lists its entries, reading through a
 * callback so that the bytes may lie anywhere. ReadZipStructure first takes the directory's place
 * and entry count from the end records, then walks the central directory, comparing each entry
 * with its local header on the way. The helpers report through strings: an empty one means go on,
 * and the first other one ends the reading and becomes the fault. Positions are offsets from the
 * archive's start, and the directory walk relies on the end records having been accepted before
 * it.
 */
#include "platform/zip_structure.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace korvant::platform {
namespace {

// A field holding this, or kMark32 in a 32-bit field, says that the real value stands in a ZIP64
// record or extra field.
constexpr std::uint16_t kMark16 = 0xFFFF;
constexpr std::uint32_t kMark32 = 0xFFFFFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kLongestComment = 0xFFFF;

constexpr std::string_view kEndSignature = "PK\x05\x06";
constexpr std::string_view kLocatorSignature = "PK\x06\x07";
constexpr std::string_view kZip64EndSignature = "PK\x06\x06";
constexpr std::string_view kCentralSignature = "PK\x01\x02";
constexpr std::string_view kLocalSignature = "PK\x03\x04";

// Little-endian fields of a block read from the archive.
class Fields {
 public:
  // Refers to the bytes without owning them, so the block must outlive this object.
  explicit Fields(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Goes from the last byte to the first, so the bytes 34 12 give 0x1234. There is no bounds check
  // here: callers make sure first that the field lies within the block.
  std::uint64_t Get(std::size_t at, std::size_t width) const {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes_[at + i];
    return value;
  }
  std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(Get(at, 2)); }
  std::uint32_t U32(std::size_t at) const { return static_cast<std::uint32_t>(Get(at, 4)); }
  std::uint64_t U64(std::size_t at) const { return Get(at, 8); }
  // Checks the length itself, so a signature may be looked for near the end of a block.
  bool Signed(std::size_t at, std::string_view signature) const {
    return at + signature.size() <= bytes_.size() &&
           std::equal(signature.begin(), signature.end(), bytes_.begin() + at,
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  }
  std::string Text(std::size_t at, std::size_t length) const {
    return {bytes_.begin() + at, bytes_.begin() + at + length};
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// The values an entry's header marks as the ZIP64 extra field's, in the order that field holds
// them: the uncompressed size, the compressed size, the local header's offset.
struct Sizes {
  std::uint64_t uncompressed = 0;
  std::uint64_t compressed = 0;
  // Stays 0 for a local header, which has no such field.
  std::uint64_t offset = 0;
};

// Walks the extra fields; a ZIP64 field replaces each marked value. Empty, or the fault.
std::string ReadExtraFields(const Fields& extra, std::size_t length, bool withOffset,
                            Sizes& sizes) {
  // The marks are noted before the loop replaces any value, because they decide which values the
  // ZIP64 field holds.
  const bool marked[] = {sizes.uncompressed == kMark32, sizes.compressed == kMark32,
                         withOffset && sizes.offset == kMark32};
  std::uint64_t* values[] = {&sizes.uncompressed, &sizes.compressed, &sizes.offset};
  bool zip64Found = false;
  std::size_t at = 0;
  // Each field is a two-byte id, a two-byte size and that many bytes; ids other than ZIP64 are
  // stepped over.
  while (at + 4 <= length) {
    const std::uint16_t id = extra.U16(at);
    const std::size_t size = extra.U16(at + 2);
    if (at + 4 + size > length) return "an extra field runs past its entry's extra fields";
    if (id == kZip64ExtraId) {
      zip64Found = true;
      std::size_t next = at + 4;
      for (int i = 0; i < 3; ++i) {
        // An unmarked value takes no room in the field. With the uncompressed size and the offset
        // marked, the first 8 bytes are that size and the next 8 the offset.
        if (!marked[i]) continue;
        if (next + 8 > at + 4 + size) return "a ZIP64 extra field lacks a value its header marks";
        *values[i] = extra.U64(next);
        next += 8;
      }
    }
    at += 4 + size;
  }
  // One to three bytes left over cannot hold an id and a size.
  if (at != length) return "extra fields that do not fill their length";
  if (!zip64Found && (marked[0] || marked[1] || marked[2])) {
    return "a size or offset marked as ZIP64 without a ZIP64 extra field";
  }
  return {};
}

// Nothing when the callback reports that it could not fill the whole block.
std::optional<std::vector<std::uint8_t>> Read(const ArchiveBytesAt& bytesAt, std::uint64_t offset,
                                              std::uint64_t count) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  if (!bytesAt(offset, bytes)) return std::nullopt;
  return bytes;
}

// Where the central directory lies and how many entries it holds, as the end records say.
struct Directory {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::uint64_t end = 0;  // where the records after it begin
};

// Finds the end record, takes its values, and lets a ZIP64 end record replace them where a locator
// stands before it. Fills `directory`; the result is empty or the fault.
std::string ReadEndRecords(std::uint64_t size, const ArchiveBytesAt& bytesAt,
                           Directory& directory) {
  // The comment after the end record is at most 65535 bytes, so the record starts within the last
  // 65557 bytes.
  const std::uint64_t tailSize = std::min<std::uint64_t>(size, kEndSize + kLongestComment);
  const auto tail = Read(bytesAt, size - tailSize, tailSize);
  if (!tail) return "its end cannot be read";
  const Fields fields(*tail);
  std::optional<std::size_t> found;
  // Goes backwards from the last place where a whole record fits: a tail of 22 bytes is tried at 0
  // alone, a shorter one not at all.
  for (std::size_t at = tail->size() >= kEndSize ? tail->size() - kEndSize + 1 : 0; at-- > 0;) {
    // The comment length has to reach exactly to the archive's end, which passes over a signature
    // that merely occurs inside a comment.
    if (fields.Signed(at, kEndSignature) && at + kEndSize + fields.U16(at + 20) == tail->size()) {
      found = at;
      break;
    }
  }
  if (!found) return "no end of central directory record";
  const std::size_t end = *found;
  // From a position in the tail to one in the archive: of 100000 bytes the tail starts at 34443,
  // so a record at 65535 in it lies at 99978.
  const std::uint64_t endAt = size - tailSize + end;
  if (fields.U16(end + 4) != 0 || fields.U16(end + 6) != 0 ||
      fields.U16(end + 8) != fields.U16(end + 10)) {
    return "an end record of an archive split over disks";
  }
  const std::uint16_t entries = fields.U16(end + 10);
  const std::uint32_t directorySize = fields.U32(end + 12);
  const std::uint32_t directoryOffset = fields.U32(end + 16);
  directory = {entries, directorySize, directoryOffset, endAt};
  const bool locator = end >= kLocatorSize && fields.Signed(end - kLocatorSize, kLocatorSignature);
  if (!locator) {
    if (entries == kMark16 || directorySize == kMark32 || directoryOffset == kMark32) {
      return "an end record that marks values as ZIP64 without a ZIP64 end record";
    }
    return {};
  }
  const std::size_t locatorAt = end - kLocatorSize;
  const std::uint64_t zip64At = fields.U64(locatorAt + 8);
  if (fields.U32(locatorAt + 4) != 0 || fields.U32(locatorAt + 16) != 1) {
    return "a ZIP64 locator of an archive split over disks";
  }
  // The ZIP64 record, the locator and the end record must follow each other without a gap. The
  // first comparison keeps the subtraction from wrapping below zero.
  if (endAt < kLocatorSize + kZip64EndSize || zip64At != endAt - kLocatorSize - kZip64EndSize) {
    return "a ZIP64 end record that is not where its locator says";
  }
  const auto record = Read(bytesAt, zip64At, kZip64EndSize);
  if (!record) return "its ZIP64 end record cannot be read";
  const Fields zip64(*record);
  // The record gives its own size without its first 12 bytes, the signature and the size field,
  // hence 44 here.
  if (!zip64.Signed(0, kZip64EndSignature) || zip64.U64(4) != kZip64EndSize - 12 ||
      zip64.U32(16) != 0 || zip64.U32(20) != 0 || zip64.U64(24) != zip64.U64(32)) {
    return "a ZIP64 end record that is not one";
  }
  // The directory now has to end where the ZIP64 record begins, no longer at the end record.
  directory = {zip64.U64(32), zip64.U64(40), zip64.U64(48), zip64At};
  // A value the end record does not mark must equal the ZIP64 one, so a reader using either record
  // finds the same directory.
  if ((entries != kMark16 && entries != directory.entries) ||
      (directorySize != kMark32 && directorySize != directory.size) ||
      (directoryOffset != kMark32 && directoryOffset != directory.offset)) {
    return "end records that disagree";
  }
  return {};
}

// Compares one central entry, starting at `at` in `central`, with the local header it points to.
// `sizes` must already have its ZIP64 values filled in.
std::string ReadLocalHeader(const ArchiveBytesAt& bytesAt, const Directory& directory,
                            const Fields& central, std::size_t at, const ArchiveEntry& entry,
                            const Sizes& sizes) {
  const auto header = Read(bytesAt, sizes.offset, kLocalSize);
  if (sizes.offset + kLocalSize > directory.offset || !header) {
    return "a local header past the central directory";
  }
  const Fields local(*header);
  const std::size_t nameLength = local.U16(26);
  const std::size_t extraLength = local.U16(28);
  // The data starts after the local header's own name and extra fields; the extra length may
  // differ from the central entry's.
  const std::uint64_t dataAt = sizes.offset + kLocalSize + nameLength + extraLength;
  const auto rest = Read(bytesAt, sizes.offset + kLocalSize, nameLength + extraLength);
  if (!local.Signed(0, kLocalSignature) || !rest) return "no local header where its entry says";
  const Fields named(*rest);
  if (named.Text(0, nameLength) != entry.name) return "a local header of another name";
  if (local.U16(8) != central.U16(at + 10)) return "a local header of another method";
  // With a data descriptor the CRC and sizes follow the data, so the header's own are not
  // compared.
  if ((local.U16(6) & kDataDescriptorFlag) == 0) {
    // The header stores the compressed size first, at 18, while Sizes begins with the uncompressed
    // one, at 22.
    Sizes localSizes{local.U32(22), local.U32(18), 0};
    const Fields extra{std::span<const std::uint8_t>(*rest).subspan(nameLength)};
    if (std::string fault = ReadExtraFields(extra, extraLength, false, localSizes);
        !fault.empty()) {
      return "a local header with " + fault;
    }
    if (local.U32(14) != central.U32(at + 16) || localSizes.uncompressed != sizes.uncompressed ||
        localSizes.compressed != sizes.compressed) {
      return "a local header whose CRC or sizes differ from its entry's";
    }
  }
  if (dataAt + sizes.compressed > directory.offset) return "data that runs into the directory";
  return {};
}

std::string ReadDirectory(const ArchiveBytesAt& bytesAt, const Directory& directory,
                          std::vector<ArchiveEntry>& entries) {
  // With an offset of 1000 and a size of 92, the records after the directory must begin at 1092.
  if (directory.offset + directory.size != directory.end) {
    return "a central directory that does not end where the end records begin";
  }
  const auto bytes = Read(bytesAt, directory.offset, directory.size);
  if (!bytes) return "its central directory cannot be read";
  const Fields central(*bytes);
  std::size_t at = 0;
  for (std::uint64_t n = 0; n < directory.entries; ++n) {
    // Once this has passed, the fixed fields read below lie within the directory.
    if (at + kCentralSize > bytes->size() || !central.Signed(at, kCentralSignature)) {
      return "fewer entries than the end records count";
    }
    const std::size_t nameLength = central.U16(at + 28);
    const std::size_t extraLength = central.U16(at + 30);
    const std::size_t commentLength = central.U16(at + 32);
    // An entry with a five-letter name and neither extra fields nor comment takes 46 + 5 = 51
    // bytes.
    const std::size_t next = at + kCentralSize + nameLength + extraLength + commentLength;
    if (next > bytes->size()) return "an entry that runs past the central directory";
    if (central.U16(at + 34) != 0) return "an entry on another disk";
    Sizes sizes{central.U32(at + 24), central.U32(at + 20), central.U32(at + 42)};
    const Fields extra{
        std::span<const std::uint8_t>(*bytes).subspan(at + kCentralSize + nameLength, extraLength)};
    if (std::string fault = ReadExtraFields(extra, extraLength, true, sizes); !fault.empty()) {
      return fault;
    }
    ArchiveEntry entry{central.Text(at + kCentralSize, nameLength), sizes.uncompressed};
    if (std::string fault = ReadLocalHeader(bytesAt, directory, central, at, entry, sizes);
        !fault.empty()) {
      return fault;
    }
    entries.push_back(std::move(entry));
    at = next;
  }
  // Bytes left after the counted entries mean that the count is too low or something else lies
  // there.
  if (at != bytes->size()) return "more central directory than its entries";
  return {};
}

}  // namespace

ZipStructure ReadZipStructure(std::uint64_t size, const ArchiveBytesAt& bytesAt) {
  ZipStructure structure;
  Directory directory;
  structure.fault = ReadEndRecords(size, bytesAt, directory);
  if (structure.fault.empty())
    structure.fault = ReadDirectory(bytesAt, directory, structure.entries);
  // Entries read before the fault are dropped, so a caller gets either a full list or a fault.
  if (!structure.fault.empty()) structure.entries.clear();
  return structure;
}

}  // namespace korvant::platform
