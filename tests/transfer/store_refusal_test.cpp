// The cause a store names when it refuses a step, as the line under the failure text says it.
// libcurl's detail texts as 7.88 words an SFTP status: "<what> failed: <status text> (<n>/-31)",
// or the quote command's "<command> command failed: <status text>".
#include "transfer/steps/store_refusal.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace korvant {
namespace {

constexpr int kRemoteAccessDenied = 9;
constexpr int kQuoteError = 21;
constexpr int kRemoteDiskFull = 70;
constexpr int kRemoteFileNotFound = 78;
constexpr int kSsh = 79;

TEST(StoreRefusal, TheLineSaysTheCauseTheStoreNamedAndNoOther) {
  struct Case {
    const char* name;
    int code;
    const char* detail;
    const char* line;
  };
  const std::array<Case, 9> cases = {{
      {"a full disk at the open", kRemoteDiskFull, "Upload failed: Disk full (14/-31)",
       "Reden volgens Korvant: de opslag is vol"},
      {"a full disk, libcurl's code alone", kRemoteDiskFull, "",
       "Reden volgens Korvant: de opslag is vol"},
      {"a quota at the rename", kQuoteError, "rename command failed: User quota exceeded",
       "Reden volgens Korvant: het quotum van dit account is overschreden"},
      {"a quota under the writes", kRemoteDiskFull, "Upload failed: User quota exceeded (15/-31)",
       "Reden volgens Korvant: het quotum van dit account is overschreden"},
      {"permission denied at the open", kRemoteAccessDenied,
       "Upload failed: Permission denied (3/-31)",
       "Reden volgens Korvant: geen toestemming voor deze map of dit bestand"},
      {"a write-protected file", kQuoteError, "rm command failed: File is write protected",
       "Reden volgens Korvant: geen toestemming voor deze map of dit bestand"},
      // A status that names another cause is not read by its code as a denied access.
      {"a lock conflict", kRemoteAccessDenied, "Upload failed: File lock conflict (17/-31)", ""},
      {"a failure without a cause (OpenSSH's full disk)", kSsh,
       "Upload failed: Operation failed (4/-31)", ""},
      {"the line gone", 56, "Recv failure: Connection reset by peer", ""},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StoreRefusalLine(RefusalNamedIn(c.code, c.detail)), c.line);
  }
}

// The note is of the last step that failed: a later failure without a cause clears it, the
// store's "no such file" (a look the program takes on its way, as after a refused mkdir) does not,
// and a store operation starts without one.
TEST(StoreRefusal, TheNoteIsOfTheLastFailedStep) {
  NoteFailedStep(kRemoteDiskFull, "Upload failed: Disk full (14/-31)");
  NoteFailedStep(kRemoteFileNotFound, "Could not open directory for reading: No such file");
  EXPECT_EQ(LastStoreRefusal(), StoreRefusal::kNoSpace);
  NoteFailedStep(kSsh, "Upload failed: Operation failed (4/-31)");
  EXPECT_EQ(LastStoreRefusal(), StoreRefusal::kNone);
  NoteFailedStep(kRemoteAccessDenied, "Upload failed: Permission denied (3/-31)");
  ForgetStoreRefusal();
  EXPECT_EQ(LastStoreRefusal(), StoreRefusal::kNone);
}

}  // namespace
}  // namespace korvant
