/*
 * Exercises LocalFileHandle on real files: writing, reading, appending, seeking and the Windows
 * code kept after a failure. Much of it is about offsets beyond 32 bits, where a size or position
 * cut to its low half would go wrong without an error. The results are checked with separate
 * Windows calls, so that a mistake in the class cannot confirm itself. One test really writes more
 * than four gibibytes; the others that need such a file make it sparse, and each deletes its big
 * file at the end.
 */
#include "platform/local_file.h"

#include <gtest/gtest.h>
#include <windows.h>
// The sparse-file control code builds on windows.h.
#include <winioctl.h>

#include <array>
#include <vector>

#include "platform/windows/owned_handle.h"
#include "platform/windows_errors.h"
#include "scratch_folder.h"

namespace korvant::platform {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;

// This is 2^32, the first offset that does not fit in 32 bits: cut to its low half it would be 0.
// The shift needs the 64-bit literal, as it would overflow an int.
constexpr std::uint64_t kFourGiB = 4ull << 30;
constexpr std::string_view kMarker = "past four gigabytes";

class LocalFileTest : public ::testing::Test {
 protected:
  ScratchFolder scratch_;
};

TEST_F(LocalFileTest, WritesAndReadsBack) {
  const std::string path = scratch_.At("a.bin");
  {
    LocalFileHandle file;
    ASSERT_TRUE(file.OpenForWrite(path));
    std::uint32_t written = 0;
    EXPECT_TRUE(file.Write("hello", 5, written));
    EXPECT_EQ(written, 5u);
    EXPECT_TRUE(file.Close());
  }
  LocalFileHandle file;
  ASSERT_TRUE(file.OpenForRead(path));
  char buffer[16] = {};
  std::uint32_t got = 0;
  // The buffer holds 16 bytes and the file 5: a short read is a success, and only the count tells
  // how much of the buffer counts.
  EXPECT_TRUE(file.Read(buffer, sizeof buffer, got));
  EXPECT_EQ(std::string(buffer, got), "hello");
  EXPECT_TRUE(file.Read(buffer, sizeof buffer, got));
  EXPECT_EQ(got, 0u);  // the end of the file
}

TEST_F(LocalFileTest, WritingTruncatesAnExistingFileAndOthersMayReadMeanwhile) {
  const std::string path = scratch_.Write("a.bin", "a much longer old content");
  LocalFileHandle file;
  ASSERT_TRUE(file.OpenForWrite(path));
  std::uint32_t written = 0;
  ASSERT_TRUE(file.Write("new", 3, written));
  // The handle is still open here, so this also shows that the written bytes are visible to other
  // readers before Close.
  EXPECT_EQ(ReadWholeFile(path), "new");
}

struct OpenFailure {
  const char* name;
  std::string path;
  bool forWrite;
  std::uint32_t error;
};

TEST_F(LocalFileTest, OpenFailuresGiveTheWindowsError) {
  scratch_.Write("folder\\x", "");
  const std::array cases = {
      OpenFailure{"missing file", scratch_.At("missing.bin"), false, kErrorFileNotFound},
      OpenFailure{"missing folder", scratch_.At("no\\such.bin"), false, kErrorPathNotFound},
      OpenFailure{"missing folder for writing", scratch_.At("no\\such.bin"), true,
                  kErrorPathNotFound},
      OpenFailure{"a folder", scratch_.At("folder"), false, kErrorAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalFileHandle file;
    // The flag picks the open to try, since a missing folder must give the same code for writing
    // as for reading.
    EXPECT_FALSE(c.forWrite ? file.OpenForWrite(c.path) : file.OpenForRead(c.path));
    EXPECT_EQ(file.LastError(), c.error);
    EXPECT_FALSE(file.IsOpen());
  }
}

// The bytes at `offset`, read through a handle of the test's own.
std::string BytesAt(const std::string& path, std::uint64_t offset, std::size_t count) {
  // Sharing write access lets this open succeed even beside a handle that is still writing, if
  // that one shares reading.
  OwnedHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!file.Valid() || !::SetFilePointerEx(file.Get(), position, nullptr, FILE_BEGIN)) return {};
  std::string bytes(count, '\0');
  DWORD got = 0;
  if (!::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(count), &got, nullptr)) return {};
  // Near the end of the file fewer bytes come than asked for; cutting the string keeps the filler
  // zeros from passing as content.
  bytes.resize(got);
  return bytes;
}

std::uint64_t SizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. For
  // four gibibytes plus the 19 bytes of the marker, high is 1 and low is 19.
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TEST_F(LocalFileTest, WritesPastFourGibibytes) {
  const std::string path = scratch_.At("big.bin");
  {
    LocalFileHandle file;
    ASSERT_TRUE(file.OpenForWrite(path));
    const std::vector<char> block(64 << 20, 'x');
    // Blocks of 64 MiB fill the four gibibytes exactly in 64 rounds, so the marker written next
    // starts right at kFourGiB.
    for (std::uint64_t done = 0; done < kFourGiB; done += block.size()) {
      std::uint32_t written = 0;
      ASSERT_TRUE(file.Write(block.data(), static_cast<std::uint32_t>(block.size()), written));
      ASSERT_EQ(written, block.size());
    }
    std::uint32_t written = 0;
    ASSERT_TRUE(file.Write(kMarker.data(), static_cast<std::uint32_t>(kMarker.size()), written));
    ASSERT_TRUE(file.Close());
  }
  EXPECT_EQ(SizeOf(path), kFourGiB + kMarker.size());
  EXPECT_EQ(BytesAt(path, kFourGiB, kMarker.size()), kMarker);
  // The byte just before the marker is still filler, so the marker starts neither early nor late.
  EXPECT_EQ(BytesAt(path, kFourGiB - 1, 1), "x");
  EXPECT_TRUE(::DeleteFileA(path.c_str()));
}

// A sparse file holds the four gibibytes before the marker without writing them.
void WriteMarkerPastFourGibibytes(const std::string& path) {
  OwnedHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.Valid());
  // The result of the sparse request is left unchecked: where the file system refuses it, the file
  // has the same content and only takes more disk space.
  DWORD ignored = 0;
  ::DeviceIoControl(file.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(kFourGiB);
  // Windows lets the position go past the end; the write that follows extends the file, and the
  // gap reads as zeros.
  ASSERT_TRUE(::SetFilePointerEx(file.Get(), position, nullptr, FILE_BEGIN));
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(file.Get(), kMarker.data(), static_cast<DWORD>(kMarker.size()), &written,
                          nullptr));
}

TEST_F(LocalFileTest, ReadsPastFourGibibytes) {
  const std::string path = scratch_.At("big.bin");
  // An ASSERT in the helper only leaves the helper, so this check is what stops the test when the
  // file could not be made.
  ASSERT_NO_FATAL_FAILURE(WriteMarkerPastFourGibibytes(path));
  LocalFileHandle file;
  ASSERT_TRUE(file.OpenForRead(path));
  std::vector<char> block(64 << 20);
  std::uint64_t total = 0;
  std::string tail;
  for (;;) {
    std::uint32_t got = 0;
    ASSERT_TRUE(file.Read(block.data(), static_cast<std::uint32_t>(block.size()), got));
    if (got == 0) break;
    // Only the part of a block beyond the boundary is kept. With total 10 bytes short of it and 29
    // read, from is 10 and the last 19 bytes are added; once total has reached it, from is 0, and
    // the condition keeps the unsigned subtraction from wrapping.
    if (total + got > kFourGiB) {
      const std::size_t from = static_cast<std::size_t>(kFourGiB > total ? kFourGiB - total : 0);
      tail.append(block.data() + from, got - from);
    }
    total += got;
  }
  EXPECT_EQ(total, kFourGiB + kMarker.size());
  EXPECT_EQ(tail, kMarker);
  // Closed before the deletion, which an open handle without delete sharing would refuse.
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(::DeleteFileA(path.c_str()));
}

TEST_F(LocalFileTest, SizeAndSeekReachPastFourGibibytesAndAppendGoesOnAtTheEnd) {
  // A cut transfer goes on where it stopped: the size tells where, the seek goes there.
  const std::string path = scratch_.At("big.bin");
  ASSERT_NO_FATAL_FAILURE(WriteMarkerPastFourGibibytes(path));
  {
    LocalFileHandle file;
    ASSERT_TRUE(file.OpenForRead(path));
    std::int64_t size = 0;
    ASSERT_TRUE(file.Size(size));
    EXPECT_EQ(static_cast<std::uint64_t>(size), kFourGiB + kMarker.size());
    // A position cut to 32 bits would be 0 here, and the read would give zeros from the gap
    // instead of the marker.
    ASSERT_TRUE(file.Seek(static_cast<std::int64_t>(kFourGiB)));
    char buffer[64] = {};
    std::uint32_t got = 0;
    ASSERT_TRUE(file.Read(buffer, sizeof buffer, got));
    EXPECT_EQ(std::string_view(buffer, got), kMarker);
  }
  {
    LocalFileHandle file;
    // No seek follows: the open itself must place the first write at the end, beyond four
    // gibibytes.
    ASSERT_TRUE(file.OpenForAppend(path));
    std::uint32_t written = 0;
    ASSERT_TRUE(file.Write("!", 1, written));
  }
  EXPECT_EQ(SizeOf(path), kFourGiB + kMarker.size() + 1);
  EXPECT_EQ(BytesAt(path, kFourGiB, kMarker.size() + 1), std::string(kMarker) + "!");
  EXPECT_TRUE(::DeleteFileA(path.c_str()));
}

TEST_F(LocalFileTest, AppendMakesAMissingFileAndKeepsAnExistingOne) {
  const std::string existing = scratch_.Write("data.zip", "first part ");
  const std::string missing = scratch_.At("pdf.zip");
  for (const std::string& path : {existing, missing}) {
    LocalFileHandle file;
    ASSERT_TRUE(file.OpenForAppend(path)) << file.LastError();
    // CreateFile can leave ERROR_ALREADY_EXISTS behind when it succeeds on an existing file; that
    // must not be kept as a failure.
    EXPECT_EQ(file.LastError(), kErrorSuccess);
    std::uint32_t written = 0;
    ASSERT_TRUE(file.Write("second part", 11, written));
  }
  EXPECT_EQ(ReadWholeFile(existing), "first part second part");
  EXPECT_EQ(ReadWholeFile(missing), "second part");
  LocalFileHandle file;
  EXPECT_FALSE(file.OpenForAppend(scratch_.At("no\\such.zip")));
  EXPECT_EQ(file.LastError(), kErrorPathNotFound);
  std::int64_t size = 0;
  // The failed open left no handle, so Size and Seek must fail too, and the invalid-handle code
  // takes the place of the earlier path code.
  EXPECT_FALSE(file.Size(size));
  EXPECT_FALSE(file.Seek(0));
  EXPECT_EQ(file.LastError(), kErrorInvalidHandle);
}

}  // namespace
}  // namespace korvant::platform
