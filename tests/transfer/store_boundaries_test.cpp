// Where the program meets the store, against the real store: what may not reach the cloud, a host
// key that cannot be pinned, credentials and names crossing from Windows-1252 to UTF-8, and names
// from the store that cannot land on a Windows workstation.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "curl_codes.h"
#include "platform/recording/recording_ui.h"
#include "session/install_session.h"
#include "session/program_globals.h"
#include "support/host.h"
#include "support/sandbox.h"
#include "support/test_store.h"
#include "support/trace/trace_capture.h"
#include "transfer/steps/store_operations.h"
#include "transfer/steps/store_session.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::CurlText;
using testing::kCurlPeerFailedVerification;
using testing::kCurlReadError;
using testing::Sandbox;

std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::u8string name = entry.path().filename().u8string();
    names.insert(std::string(name.begin(), name.end()));
  }
  return names;
}

class StoreBoundaries : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.Clear();
    InitialiseGlobals("/korvant/KorvantUploader");
  }

  testing::TestStore store_;
  Sandbox sandbox_;
  platform::RecordingUserInterface ui_;
  InstallSession session_;
};

// A folder in the staging folder (a copy where an archive was expected) cannot be sent: the
// upload fails before it sends anything, so no Connection.ini marks the cloud complete without it.
TEST_F(StoreBoundaries, AStagedFolderFailsTheUploadBeforeAnythingIsSent) {
  const std::string staging = "C:\\Korvant\\.transfer";
  sandbox_.WriteFile(staging + "\\Connection.ini", "[con1]\r\nremote=1\r\n");
  sandbox_.WriteFile(staging + "\\data\\klanten.dat", "klanten");
  sandbox_.WriteFile(staging + "\\pdf.zip", "pdf");
  testing::TraceCapture trace;

  EXPECT_EQ(UploadTransferFolder(session_, ui_, staging, store_.User(), store_.Password()),
            kCurlReadError);
  EXPECT_EQ(session_.TransferError.Clip(), CurlText(kCurlReadError));
  EXPECT_TRUE(trace.Contains("[libcurl] OpenFile(C:\\Korvant\\.transfer\\data error"));
  EXPECT_FALSE(fs::exists(store_.CloudInstaller() / "Connection.ini"));
  EXPECT_FALSE(fs::exists(store_.CloudInstaller() / "pdf.zip"));
  for (const char* item : {"Connection.ini", "pdf.zip", "data\\klanten.dat"}) {
    EXPECT_TRUE(fs::exists(sandbox_.Host(staging + "\\" + item))) << item;
  }
}

// A session whose libcurl refuses the option that carries the pinned host key, as a libcurl
// without that support does. Everything else is the real client.
class PinRefusingSession : public TCurlFtpClass {
 protected:
  int SetOptText(int option, std::string_view text) override {
    if (option == CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256) return CURLE_UNKNOWN_OPTION;
    return TCurlFtpClass::SetOptText(option, text);
  }
};

TEST_F(StoreBoundaries, APinThatLibcurlRefusesFailsTheSessionBeforeItConnects) {
  store_.AddToInstallationSet("a.txt", "alpha");
  fs::create_directories(sandbox_.Host("C:\\Korvant"));
  testing::TraceCapture trace;
  PinRefusingSession session;
  OpenStoreRoot(session, ui_, store_.User(), store_.Password());

  EXPECT_TRUE(ui_.MessageBoxes().empty()) << "no warning to click away";
  RemoteChildren entries;
  EXPECT_EQ(session.ListDirectory(kInstallationFolder, entries), kCurlPeerFailedVerification);
  EXPECT_EQ(DownloadStoreFile(session, "/C:/SFTP/Installation/a.txt", "C:\\Korvant\\a.txt"),
            kCurlPeerFailedVerification);
  EXPECT_EQ(ProbeRemoteFile(session, ui_, ""), 0);
  // The text says why, in the place of libcurl's text for another host key.
  EXPECT_NE(session.StrError(kCurlPeerFailedVerification), CurlText(kCurlPeerFailedVerification));
  EXPECT_NE(session.StrError(kCurlPeerFailedVerification).find("host key cannot be checked"),
            std::string::npos);
  // libcurl never ran: no connection, no login, nothing fetched.
  EXPECT_FALSE(trace.AnyStartsWith("[libcurl] TEXT: "));
  EXPECT_FALSE(fs::exists(sandbox_.Host("C:\\Korvant\\a.txt")));
}

// Sets a store account's password for one scope, as the store's administrator would (the store
// keeps passwords as UTF-8, as SSH carries them).
class AccountPassword {
 public:
  AccountPassword(std::string user, const std::string& password, std::string restore)
      : user_(std::move(user)), restore_(std::move(restore)) {
    Set(password);
  }
  ~AccountPassword() { Set(restore_); }

 private:
  void Set(const std::string& password) const {
    const std::string command = "printf '%s:%s\\n' '" + user_ + "' '" + password + "' | chpasswd";
    if (testing::RunLinuxShell(command) != 0) throw std::runtime_error("cannot set the password");
  }
  std::string user_;
  std::string restore_;
};

TEST_F(StoreBoundaries, AnAccentedPasswordLogsIn) {
  store_.AddToInstallationSet("a.txt", "alpha");
  fs::create_directories(sandbox_.Host("C:\\Korvant"));
  const std::string user = store_.Value("KORVANT_STORE_USER2");
  AccountPassword changed(user, "geh\xC3\xB6im-1", store_.Value("KORVANT_STORE_PASSWORD2"));
  // The dialog gives the password in Windows-1252: "ö" is one byte.
  const std::string typed = "geh\xF6im-1";
  EXPECT_EQ(RemoteFileExists(ui_, "/C:/SFTP/Installation/a.txt", user, typed), 1);
  ASSERT_EQ(DownloadInstallationSet(session_, ui_, user, typed), 0)
      << session_.TransferError.Clip();
  EXPECT_EQ(Sandbox::ReadFile(sandbox_.Host("C:\\Korvant\\a.txt")), "alpha");
}

// Names on the store (UTF-8) that cannot land in "C:\Korvant" as the file they are: device names,
// characters and endings Windows refuses, names that would lead out of the folder, names without
// a Windows-1252 form. Each is skipped with a trace line; the rest of the set arrives.
TEST_F(StoreBoundaries, NamesAWindowsWorkstationCannotHoldAreSkipped) {
  struct Skipped {
    const char* server;
    const char* trace;  // the trace line's text after "[libcurl] Skipped "
  };
  const std::array<Skipped, 19> skipped = {{
      {"CON", "CON: no Windows file name"},
      {"con.txt", "con.txt: no Windows file name"},
      {"Aux.tar.gz", "Aux.tar.gz: no Windows file name"},
      {"nul", "nul: no Windows file name"},
      {"PRN .log", "PRN .log: no Windows file name"},
      {"COM1", "COM1: no Windows file name"},
      {"lpt9.log", "lpt9.log: no Windows file name"},
      {"COM\xC2\xB9.txt", "COM\xB9.txt: no Windows file name"},
      {"a<b.txt", "a<b.txt: no Windows file name"},
      {"a>b.txt", "a>b.txt: no Windows file name"},
      {"a|b.txt", "a|b.txt: no Windows file name"},
      {"a*b.txt", "a*b.txt: no Windows file name"},
      {"a\"b.txt", "a\"b.txt: no Windows file name"},
      {"a?b.txt", "a?b.txt: no Windows file name"},
      {"ctl\x01.txt", "ctl\x01.txt: no Windows file name"},
      {"eindigt.", "eindigt.: no Windows file name"},
      {"..\\evil.txt", "..\\evil.txt: no Windows file name"},
      {"raw\xEB.txt", "raw\xEB.txt: no Windows-1252 form"},
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA.txt",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA.txt: no Windows-1252 form"},
  }};
  // Near misses that Windows holds, and letters that Windows-1252 has.
  const std::set<std::string> landing = {
      "CONSOLE.txt",     "COM10.txt", "LPT0.txt", "nul-niet.txt", "Overzicht-\xC3\xABn.txt",
      "\xE2\x82\xAC.txt"};
  for (const auto& name : skipped) store_.AddToInstallationSet(name.server, "skipped");
  for (const auto& name : landing) store_.AddToInstallationSet(name, name);
  fs::create_directories(sandbox_.Host("C:\\Korvant"));
  testing::TraceCapture trace;

  ASSERT_EQ(DownloadInstallationSet(session_, ui_, store_.User(), store_.Password()), 0)
      << session_.TransferError.Clip();
  // Read back in UTF-8, so "ë" and "€" are the same bytes here as on the store.
  EXPECT_EQ(NamesIn(sandbox_.Host("C:\\Korvant")), landing);
  EXPECT_EQ(Sandbox::ReadFile(sandbox_.Host("C:\\Korvant\\Overzicht-\xEBn.txt")),
            "Overzicht-\xC3\xABn.txt");
  for (const auto& name : skipped) {
    EXPECT_TRUE(trace.Contains(std::string("[libcurl] Skipped ") + name.trace)) << name.trace;
  }
  EXPECT_FALSE(fs::exists(sandbox_.Host("C:\\evil.txt")));
}

}  // namespace
}  // namespace korvant
