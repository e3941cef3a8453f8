// Stores other than OpenSSH, as a store's operator might run one: listings whose long names are
// not "ls -l" lines, and a store that will not write into a file that is there already.
#include "other_store.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "cloud_parts.h"
#include "platform/recording/recording_ui.h"
#include "session/install_session.h"
#include "session/program_globals.h"
#include "support/sandbox.h"
#include "support/trace/trace_capture.h"
#include "transfer/steps/store_operations.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::OtherStore;
using testing::Sandbox;

void WriteHostFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class OtherStores : public ::testing::Test {
 protected:
  void SetUp() override { InitialiseGlobals("/korvant/KorvantUploader"); }

  Sandbox sandbox_;
  platform::RecordingUserInterface ui_;
  InstallSession session_;
};

TEST_F(OtherStores, ListingsOfEveryShapeFetchTheWholeSet) {
  struct Case {
    const char* name;
    OtherStore::LongNames longNames;
  };
  const std::array<Case, 3> cases = {{
      {"ls -l lines", OtherStore::LongNames::kLs},
      {"bare names", OtherStore::LongNames::kBare},
      {"ISO dates", OtherStore::LongNames::kIso},
  }};
  const std::array<std::string, 3> files = {"Setup-RemoteAppClient.exe", "with  two  spaces.txt",
                                            "Kopi\xC3\xABren.txt"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OtherStore store({.longNames = c.longNames});
    for (const std::string& name : files) WriteHostFile(store.InstallationSet() / name, name);
    WriteHostFile(store.InstallationSet() / "sub" / "inside.txt", "not of the set");
    fs::remove_all(sandbox_.Host("C:\\Korvant"));
    fs::create_directories(sandbox_.Host("C:\\Korvant"));
    ASSERT_EQ(DownloadInstallationSet(session_, ui_, OtherStore::kUser, OtherStore::kPassword), 0)
        << session_.TransferError.Clip();
    EXPECT_EQ(Names(sandbox_.Host("C:\\Korvant")),
              (std::set<std::string>{"Setup-RemoteAppClient.exe", "with  two  spaces.txt",
                                     "Kopi\xC3\xABren.txt"}));
    for (const std::string& name : files) {
      EXPECT_EQ(Sandbox::ReadFile(sandbox_.Host("C:\\Korvant") / name), name) << name;
    }
  }
}

// Not one file of the set can be used: the download ends red instead of passing for an empty set.
TEST_F(OtherStores, ASetOfWhichNoFileCanBeUsedEndsTheDownload) {
  const OtherStore store({.longNames = OtherStore::LongNames::kBare});
  WriteHostFile(store.InstallationSet() / "a?b.exe", "no Windows name");
  fs::create_directories(sandbox_.Host("C:\\Korvant"));
  EXPECT_EQ(DownloadInstallationSet(session_, ui_, OtherStore::kUser, OtherStore::kPassword), -1);
  EXPECT_EQ(session_.TransferError.Clip(),
            "No file of the listing of /C:/SFTP/Installation/ can be used");
}

// Listings whose lines are not "ls -l" lines tell a marker from what is not one all the same: the
// names alone (the entry asked for besides), or details of the store's own form.
TEST_F(OtherStores, OnlyAPlainFileWithContentIsAMarkerWhateverTheListingsShape) {
  struct Case {
    const char* name;
    OtherStore::LongNames longNames;
    std::function<void(const fs::path&)> arrange;  // given the cloud folder
    int answer;
    const char* error;
  };
  const auto file = [](const std::string& content) {
    return [content](const fs::path& cloud) { WriteHostFile(cloud / "Connection.ini", content); };
  };
  // Something in it: an empty one is what a cut commit's fence leaves, and goes.
  const auto folder = [](const fs::path& cloud) {
    WriteHostFile(cloud / "Connection.ini" / "notities.txt", "van de beheerder");
  };
  const auto link = [](const fs::path& cloud) {
    WriteHostFile(cloud / "elders.ini", "[con1]\r\n");
    fs::create_symlink("elders.ini", cloud / "Connection.ini");
  };
  const std::array<Case, 6> cases = {{
      {"bare names, a file", OtherStore::LongNames::kBare, file("[con1]\r\n"),
       kCloudInstallationPresent, ""},
      {"bare names, a folder", OtherStore::LongNames::kBare, folder, kCloudInstallationUnknown,
       "Connection.ini in Korvant is een map, geen bestand"},
      {"bare names, an empty file", OtherStore::LongNames::kBare, file(""),
       kCloudInstallationUnknown, "Connection.ini in Korvant is een leeg bestand"},
      {"ISO dates, a file", OtherStore::LongNames::kIso, file("[con1]\r\n"),
       kCloudInstallationPresent, ""},
      {"ISO dates, an empty file", OtherStore::LongNames::kIso, file(""), kCloudInstallationUnknown,
       "Connection.ini in Korvant is een leeg bestand"},
      {"ISO dates, a link", OtherStore::LongNames::kIso, link, kCloudInstallationUnknown,
       "Connection.ini in Korvant is een koppeling, geen bestand"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OtherStore store({.longNames = c.longNames});
    fs::create_directories(store.CloudInstaller());
    c.arrange(store.CloudInstaller());
    session_ = InstallSession{};
    EXPECT_EQ(CloudInstallationExists(session_, ui_, OtherStore::kUser, OtherStore::kPassword),
              c.answer);
    EXPECT_EQ(session_.TransferError.Clip(), c.error);
  }
}

// A store that lets the account remove its file but not append to or overwrite it: the cut
// upload's temporary file goes and the file is sent anew; the commit replaces nothing in place.
TEST_F(OtherStores, AStoreThatWillNotWriteIntoAFileGetsItAnew) {
  const OtherStore store({.noOverwrite = true});
  const std::string staging = "C:\\Korvant\\.transfer";
  const std::string data(3 << 20, 'd');
  sandbox_.WriteFile(staging + "\\Connection.ini", "[con1]\r\nremote=1\r\n");
  sandbox_.WriteFile(staging + "\\data.zip", data);
  // What a run cut at half left, and an older installation's pdf.zip.
  WriteHostFile(store.CloudInstaller() / testing::PartNameOf(staging + "\\data.zip", "data.zip"),
                data.substr(0, data.size() / 2));
  WriteHostFile(store.CloudInstaller() / "pdf.zip", "older");
  testing::TraceCapture trace;
  CloudUploadOutcome outcome = CloudUploadOutcome::kCompletedElsewhere;
  ASSERT_EQ(UploadTransferFolder(session_, ui_, staging, OtherStore::kUser, OtherStore::kPassword,
                                 &outcome),
            0)
      << session_.TransferError.Clip();
  EXPECT_EQ(outcome, CloudUploadOutcome::kCommitted);
  EXPECT_TRUE(trace.AnyStartsWith("[libcurl] The store refuses to write into "));
  EXPECT_EQ(Sandbox::ReadFile(store.CloudInstaller() / "data.zip"), data);
  EXPECT_EQ(Names(store.CloudInstaller()), (std::set<std::string>{"Connection.ini", "data.zip"}));
}

// Listed by names alone, a name the store will open neither as a file nor as a folder (a link
// that leads nowhere) fails the listing: taken for a folder, it would be passed over, and the
// cloud marked complete beside a pdf.zip of no installation.
TEST_F(OtherStores, ANameThatIsNeitherFileNorFolderFailsANamesOnlyListing) {
  const OtherStore store({.longNames = OtherStore::LongNames::kBare});
  const std::string staging = "C:\\Korvant\\.transfer";
  sandbox_.WriteFile(staging + "\\Connection.ini", "[con1]\r\nremote=1\r\n");
  sandbox_.WriteFile(staging + "\\data.zip", "data");
  fs::create_directories(store.CloudInstaller());
  fs::create_symlink("nowhere", store.CloudInstaller() / "pdf.zip");
  testing::TraceCapture trace;
  EXPECT_NE(UploadTransferFolder(session_, ui_, staging, OtherStore::kUser, OtherStore::kPassword),
            0);
  EXPECT_TRUE(trace.AnyStartsWith("[libcurl] Neither a file nor a folder: "));
  EXPECT_EQ(Names(store.CloudInstaller()), (std::set<std::string>{"pdf.zip"}));
  EXPECT_TRUE(fs::exists(sandbox_.Host(staging + "\\data.zip")));
}

}  // namespace
}  // namespace korvant
