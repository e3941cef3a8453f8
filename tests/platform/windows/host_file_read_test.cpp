/*
 * Reads files through LocalFileHandle by wide path, where the other opens take a narrow one. One
 * test makes a file whose name a narrow path cannot carry and reads it back whole; the other opens
 * paths that must fail and checks that the handle stays closed and keeps the Windows code of the
 * failure.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <filesystem>
#include <string>

#include "platform/local_file.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_path.h"
#include "platform/windows_errors.h"
#include "scratch_folder.h"

namespace korvant::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// A failed read ends the loop just as the end of the file does, so a failure shows up as content
// that is too short.
std::string ReadAll(LocalFileHandle& file) {
  std::string content;
  char buffer[4096];
  std::uint32_t got = 0;
  while (file.Read(buffer, sizeof buffer, got) && got > 0) content.append(buffer, got);
  return content;
}

class HostFileReadTest : public ::testing::Test {
 protected:
  // The scratch folder gives a narrow path; it is widened here so that names outside Windows-1252
  // can be joined to it.
  fs::path Folder() const { return WidePath(scratch_.Path()); }
  ScratchFolder scratch_;
};

TEST_F(HostFileReadTest, ReadsAFileWhoseNameHasNoWindows1252Form) {
  // "ł" and "Ω" have no Windows-1252 byte: only the wide path names this file.
  const fs::path file = Folder() / L"\u0142\u03A9.dat";
  {
    // The handle shares nothing, so the inner block must close it before the reader opens the
    // file.
    const OwnedHandle out(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(out.Valid()) << "Wine cannot name this file in this locale (" << ::GetLastError()
                             << "): run it with LANG=C.UTF-8";
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(out.Get(), "inhoud", 6, &written, nullptr));
  }
  LocalFileHandle reader;
  ASSERT_TRUE(reader.OpenHostFileForRead(file)) << reader.LastError();
  EXPECT_EQ(ReadAll(reader), "inhoud");
}

struct OpenFailure {
  const char* name;
  const wchar_t* relative;
  std::uint32_t code;
};

TEST_F(HostFileReadTest, AFileThatCannotBeOpenedGivesItsWindowsCode) {
  scratch_.Write("held.dat", "x");
  scratch_.Write("folder\\inside.dat", "x");
  // Share mode 0 refuses a second open for as long as this handle lives, which is to the end of
  // the test.
  const OwnedHandle held(::CreateFileA(scratch_.At("held.dat").c_str(), GENERIC_READ, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held.Valid());
  const std::array cases = {
      OpenFailure{"held without sharing", L"held.dat", kErrorSharingViolation},
      OpenFailure{"missing file", L"missing.dat", kErrorFileNotFound},
      OpenFailure{"missing folder", L"missing\\inside.dat", kErrorPathNotFound},
      OpenFailure{"a folder", L"folder", kErrorAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalFileHandle file;
    EXPECT_FALSE(file.OpenHostFileForRead(Folder() / c.relative));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.LastError(), c.code);
  }
}

}  // namespace
}  // namespace korvant::platform
