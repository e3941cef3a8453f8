// The real program, migrating a workstation from a script: its password goes to the store and
// nowhere else: not into the debug trace, not into the support log, not into any file of the
// workstation (its INI file included) or of the cloud. The support log of a failed run holds its
// trace and its failure, but no file's bytes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>

#include "faults/workstation.h"
#include "support/host.h"
#include "support/program_under_test.h"
#include "support/sandbox.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

// Every file below a folder that holds `secret`, by its path.
std::vector<std::string> FilesHolding(const fs::path& folder, const std::string& secret) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file() && Sandbox::ReadFile(it->path()).find(secret) != std::string::npos) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

TEST(PasswordSecrecy, APasswordReachesNeitherTheTraceNorAnyFile) {
  testing::Workstation w;
  const std::string password = "Zeer:Geheim-7319";
  testing::PasswordChange changed(w.store(), password);
  const fs::path trace = w.sandbox().Root() / "debug.log";
  setenv("KORVANT_DEBUG_OUTPUT", trace.c_str(), 1);
  const auto run = testing::RunThroughPipes(
      (testing::BuiltProgramsFolder() / "KorvantUploader").string(), {},
      w.store().User() + "\n" + password + "\nj\n", std::chrono::seconds(60));
  unsetenv("KORVANT_DEBUG_OUTPUT");

  ASSERT_TRUE(run.end.has_value()) << run.output;
  ASSERT_NE(run.output.find("Installatie voltooid"), std::string::npos) << run.output;
  // The trace did record the run, logins and transfers included.
  const std::string traced = Sandbox::ReadFile(trace);
  ASSERT_TRUE(fs::exists(w.sandbox().Root() / "state" / "korvant" / "KorvantUploader.log"));
  ASSERT_NE(traced.find("[libcurl] TEXT: "), std::string::npos);
  ASSERT_NE(traced.find("[libcurl] DATA_OUT: "), std::string::npos) << traced.substr(0, 2000);

  EXPECT_EQ(traced.find(password), std::string::npos);
  EXPECT_EQ(run.output.find(password), std::string::npos) << "shown in the window";
  // The whole workstation (drives folder and the program's current folder, with its INI file)
  // and the cloud.
  EXPECT_EQ(FilesHolding(w.sandbox().Root(), password), std::vector<std::string>{});
  EXPECT_EQ(FilesHolding(w.store().Value("KORVANT_STORE_CLOUD"), password),
            std::vector<std::string>{});
}

// The support log of a run that ends red after files of the installation set arrived: the trace
// and the failure text with their times, the window naming the log; the password and the bytes of
// the files (which the test build's debugger output does carry) nowhere in it.
TEST(PasswordSecrecy, AFailedRunsSupportLogHoldsItsTraceButNeitherThePasswordNorFileBytes) {
  testing::Workstation w;
  const std::string password = "Zeer:Geheim-7319";
  testing::PasswordChange changed(w.store(), password);
  const std::string fileBytes = "KORVANT-FILE-BYTES-5821";
  w.store().AddToInstallationSet("Handleiding.txt", "inhoud " + fileBytes + "\n");
  w.store().AddToInstallationSet(
      "Setup-RemoteAppClient.exe",
      testing::SetupScript(testing::kRemoteAppDetection, 1) + "# " + fileBytes + "\n");
  const fs::path trace = w.sandbox().Root() / "debug.log";
  setenv("KORVANT_DEBUG_OUTPUT", trace.c_str(), 1);
  const auto run = testing::RunThroughPipes(
      (testing::BuiltProgramsFolder() / "KorvantUploader").string(), {},
      w.store().User() + "\n" + password + "\n\n", std::chrono::seconds(60));
  unsetenv("KORVANT_DEBUG_OUTPUT");
  ASSERT_TRUE(run.end.has_value()) << run.output;

  const fs::path log = w.sandbox().Root() / "state" / "korvant" / "KorvantUploader.log";
  EXPECT_NE(run.output.find("[message+] Logboek: " + log.string()), std::string::npos)
      << run.output;
  ASSERT_NE(Sandbox::ReadFile(trace).find(fileBytes), std::string::npos) << "no file traced";
  const std::string logged = Sandbox::ReadFile(log);
  // Every line with its time; the transfers' texts and headers, and the failure.
  EXPECT_TRUE(std::regex_search(logged, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )")))
      << logged;
  EXPECT_NE(logged.find("[libcurl] TEXT: "), std::string::npos) << logged;
  EXPECT_NE(logged.find("[window] Installatie van \"Setup-RemoteAppClient.exe\" mislukt"),
            std::string::npos)
      << logged;
  EXPECT_EQ(logged.find("DATA_IN"), std::string::npos);
  EXPECT_EQ(logged.find(fileBytes), std::string::npos);
  EXPECT_EQ(logged.find(password), std::string::npos);
}

// What of the password is left in the program's memory once the run's last transfer is over:
// nothing. A core of the program, taken while its window waits after a red end (the logins, the
// downloads and the checks of the set done), holds neither the password nor any part of it of 8
// characters or more. The password is typed at the terminal, as a user does; its longest length,
// with the dialog's separator and libcurl's old separator in it. libcurl's and the SSH library's
// own copies are wiped as they are freed.
TEST(PasswordSecrecy, ACoreOfTheWaitingProgramHoldsNoPartOfThePassword) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitized program reserves terabytes of address space for its shadow and its allocator,
  // which a core would have to walk; the plain build's run of this test looks at the memory.
  GTEST_SKIP() << "a core of a program built with AddressSanitizer is too large to take";
#endif
  testing::Workstation w;
  const std::string password = "Qv7:Lm2Xp[@]Rz4Tk8Wj";
  ASSERT_EQ(password.size(), 20u);
  testing::PasswordChange changed(w.store(), password);
  w.store().AddToInstallationSet("Setup-RemoteAppClient.exe",
                                 testing::SetupScript(testing::kRemoteAppDetection, 1));
  testing::TerminalProgram run((testing::BuiltProgramsFolder() / "KorvantUploader").string(), {});
  ASSERT_TRUE(run.WaitFor("Gebruikersnaam:")) << run.Output();
  run.Type(w.store().User() + "\r");
  ASSERT_TRUE(run.WaitFor("Wachtwoord:")) << run.Output();
  run.Type(password + "\r");
  ASSERT_TRUE(run.WaitFor("Installatie van \"Setup-RemoteAppClient.exe\" mislukt",
                          std::chrono::seconds(60)))
      << run.Output();
  ASSERT_TRUE(run.WaitFor("Druk op Enter")) << run.Output();

  const fs::path core = w.sandbox().Root() / "core";
  // gcore stops the program for a moment, and gives up within the limit.
  ASSERT_EQ(testing::RunLinuxShell("timeout 120 gcore -o '" + core.string() + "' " +
                                   std::to_string(run.Pid()) + " > /dev/null 2>&1"),
            0);
  const fs::path taken = core.string() + "." + std::to_string(run.Pid());
  const std::string memory = Sandbox::ReadFile(taken);
  fs::remove(taken);
  ASSERT_GT(memory.size(), 1u << 20) << "no whole core";
  ASSERT_NE(memory.find(w.store().User()), std::string::npos) << "the core lacks the run's data";
  for (std::size_t length = password.size(); length >= 8; --length) {
    for (std::size_t start = 0; start + length <= password.size(); ++start) {
      const std::string part = password.substr(start, length);
      EXPECT_EQ(memory.find(part), std::string::npos) << "\"" << part << "\" lies in the core";
    }
  }
  run.Type("\r");
  EXPECT_TRUE(run.WaitForEnd(std::chrono::seconds(10)).has_value()) << run.Output();
}

}  // namespace
}  // namespace korvant
