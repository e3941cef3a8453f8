/*
 * Checks HeldFile from the outside: a file in a scratch folder is held, then tried with plain
 * Windows calls as another program would make them. The refusals come from the sharing mode of the
 * open handle, so they hold within the test's own process too and end with Release. Holding must
 * still leave room for starting the file as a program and for a shell copy of it.
 */
#include "platform/held_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "migrate/shell_copy.h"
#include "platform/process.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows_errors.h"
#include "scratch_folder.h"

// A file held from its check until the program that runs or copies it has it: others may read it,
// nobody may change, replace or delete it, and it still runs and copies.

namespace korvant::platform {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;

// What another program gets when it opens the file with `access`; 0 when it may.
DWORD OpenedByAnother(const std::string& path, DWORD access) {
  // This open shares everything, so a sharing violation can only come from how the holder opened
  // the file.
  const OwnedHandle other(::CreateFileA(path.c_str(), access,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return other.Valid() ? 0 : ::GetLastError();
}

TEST(HeldFile, OthersMayReadButNotChangeReplaceOrDeleteIt) {
  const ScratchFolder scratch;
  const std::string path = scratch.Write("Tarvo.connect", "[connection]\r\n");
  const std::string other = scratch.Write("elders.connect", "[elders]\r\n");
  HeldFile held;
  ASSERT_EQ(held.Hold(path), kErrorSuccess);
  EXPECT_EQ(held.Size(), 14);
  char bytes[32] = {};
  // The file has 14 bytes, 12 for the bracketed name and 2 for the line end: from offset 1 there
  // are 13 left, though 32 are asked for, and from offset 14 none.
  EXPECT_EQ(held.ReadAt(1, bytes, sizeof bytes), 13);
  EXPECT_EQ(std::string(bytes, 10), "connection");
  EXPECT_EQ(held.ReadAt(14, bytes, sizeof bytes), 0);

  EXPECT_EQ(OpenedByAnother(path, GENERIC_READ), 0u);
  EXPECT_EQ(OpenedByAnother(path, GENERIC_WRITE), kErrorSharingViolation);
  EXPECT_EQ(OpenedByAnother(path, DELETE), kErrorSharingViolation);
  EXPECT_FALSE(::DeleteFileA(path.c_str()));
  // The source is not held, so only the held target can make this fail.
  EXPECT_FALSE(::MoveFileExA(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadWholeFile(path), "[connection]\r\n");

  held.Release();
  EXPECT_EQ(OpenedByAnother(path, GENERIC_WRITE), 0u);
}

TEST(HeldFile, AHeldProgramRunsAndAHeldFileCopies) {
  const ScratchFolder scratch;
  const std::string setup = scratch.At("Setup-RemoteAppClient.exe");
  ASSERT_TRUE(::CopyFileA((testing::OwnFolder() + "\\korvant_win_probe.exe").c_str(), setup.c_str(),
                          FALSE));
  const std::string shortcut = scratch.Write("Tarvo.lnk", "shortcut");
  HeldFile heldSetup;
  HeldFile heldShortcut;
  ASSERT_EQ(heldSetup.Hold(setup), kErrorSuccess);
  ASSERT_EQ(heldShortcut.Hold(shortcut), kErrorSuccess);

  // The probe is given 7 and expected to end with it, so the code shows that it really ran.
  EXPECT_EQ(RunCommandLine("\"" + setup + "\" 7", true).code, 7);
  EXPECT_EQ(ShellCopy(shortcut, scratch.At("Desktop\\Tarvo-Cloud.lnk")), 0);
  EXPECT_EQ(ReadWholeFile(scratch.At("Desktop\\Tarvo-Cloud.lnk")), "shortcut");
}

TEST(HeldFile, NothingButAFileIsHeld) {
  const ScratchFolder scratch;
  scratch.Write("Map\\a.txt", "a");
  HeldFile held;
  EXPECT_EQ(held.Hold(scratch.At("Map")), kErrorAccessDenied);
  EXPECT_FALSE(held.Held());
  EXPECT_EQ(held.Hold(scratch.At("Mist.exe")), kErrorFileNotFound);
  EXPECT_FALSE(held.Held());
  // With nothing held the size is -1, since 0 could be the size of a real file.
  EXPECT_EQ(held.Size(), -1);
}

}  // namespace
}  // namespace korvant::platform
