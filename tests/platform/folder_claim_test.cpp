#include "platform/folder_claim.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/held_folder.h"
#include "platform/windows_errors.h"
#include "support/sandbox.h"

namespace korvant::platform {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

constexpr const char* kClaim = ".transfer.claim";

// Another process of the machine that takes the claim and holds it until it is killed.
class OtherProcessHolding {
 public:
  explicit OtherProcessHolding(const HeldFolder& parent) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      FolderClaim claim;
      const char taken = claim.Take(parent, kClaim) == 0 ? 'y' : 'n';
      (void)::write(ready[1], &taken, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char taken = 'n';
    // The child answers at once; a closed pipe (it died) ends the read too.
    taken_ = pid_ > 0 && ::read(ready[0], &taken, 1) == 1 && taken == 'y';
    ::close(ready[0]);
  }
  ~OtherProcessHolding() { Kill(); }
  bool Taken() const { return taken_; }
  // Ends it as a crash or a closed session would: it gives nothing back itself.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool taken_ = false;
};

TEST(FolderClaim, OneProcessAtATimeAndFreeAgainOnceItsProcessIsGone) {
  Sandbox sandbox;
  fs::create_directories(sandbox.Host("C:\\Korvant"));
  HeldFolder korvant;
  ASSERT_EQ(korvant.Hold("C:\\Korvant"), 0u);
  OtherProcessHolding other(korvant);
  ASSERT_TRUE(other.Taken());
  FolderClaim claim;
  EXPECT_EQ(claim.Take(korvant, kClaim), kErrorSharingViolation);
  EXPECT_FALSE(claim.Held());
  other.Kill();
  EXPECT_EQ(claim.Take(korvant, kClaim), 0u);
  EXPECT_TRUE(claim.Held());
  // Held here, it is no other process's either; let go, its file goes.
  OtherProcessHolding second(korvant);
  EXPECT_FALSE(second.Taken());
  claim.Release();
  EXPECT_FALSE(fs::exists(sandbox.Host("C:\\Korvant") / kClaim));
}

TEST(FolderClaim, ALinkAtItsNameIsNoClaimAndItsTargetStays) {
  Sandbox sandbox;
  const fs::path elsewhere = sandbox.WriteFile("C:\\Elders\\bewaar.txt", "keep");
  fs::create_directories(sandbox.Host("C:\\Korvant"));
  fs::create_symlink(elsewhere, sandbox.Host("C:\\Korvant") / kClaim);
  HeldFolder korvant;
  ASSERT_EQ(korvant.Hold("C:\\Korvant"), 0u);
  FolderClaim claim;
  EXPECT_EQ(claim.Take(korvant, kClaim), kErrorAccessDenied);
  EXPECT_EQ(Sandbox::ReadFile(elsewhere), "keep");
  EXPECT_TRUE(fs::is_symlink(sandbox.Host("C:\\Korvant") / kClaim));
}

}  // namespace
}  // namespace korvant::platform
