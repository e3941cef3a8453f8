// One run of the whole workflow per scenario, against the real store, with the real Powershell
// stand-in (or none, or one that fails) and a fresh workstation (drives folder) each time. Each
// scenario states what the user reads, in order: every message text, every message box and every
// colour of the bar.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "install/run_installation.h"
#include "platform/folder_claim.h"
#include "platform/held_folder.h"
#include "platform/recording/recording_ui.h"
#include "session/program_globals.h"
#include "shared/colours.h"
#include "support/host.h"
#include "support/sandbox.h"
#include "support/test_store.h"
#include "support/tree_snapshot.h"
#include "support/zip_contents.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using platform::DialogEnd;
using platform::MessageButton;
using testing::Sandbox;
using testing::TestStore;
using Reading = std::vector<std::string>;

enum class Setup { kSucceeds, kMissing, kExitsOne, kCannotStart };
enum class Local { kFull, kWithoutItems };
// PowerShell on the workstation: the stand-in, none at all, or one whose every command fails.
enum class Shell { kStandIn, kAbsent, kFailing };
// The user's cloud folder as the store's operator set it: the account's own, closed to it (not
// even listed), or open to read only.
enum class CloudAccess { kOwn, kClosed, kReadOnly };

struct Scenario {
  const char* name;
  int location = 4;  // the known location (1 to 4) holding the local installation; 0 none
  Local local = Local::kFull;
  bool cloudPresent = false;
  CloudAccess cloudAccess = CloudAccess::kOwn;
  Setup remoteAppSetup = Setup::kSucceeds;
  bool wrongPassword = false;
  bool loginCancelled = false;
  Shell shell = Shell::kStandIn;
  bool korvantPresent = false;  // C:\Korvant exists before the run
  bool stagingBlocked = false;
  bool storeGoneBeforeUpload = false;
  bool setWithoutShortcut = false;        // the installation set lacks Tarvo.lnk
  bool setWithoutConnectionFile = false;  // ... and Tarvo.connect
  bool userShortcut = false;              // the public desktop holds the user's own shortcut
  bool unreadableDataFile = false;        // a data file opens but cannot be read
  bool unfinishedArchives = false;        // a cut run left its unfinished archives staged
  bool plantedInStaging = false;  // another installation's Connection.ini and a file lie staged
  // Someone else's setups, shortcut and connection file in C:\Korvant before the run, some of the
  // store's size, some not.
  bool plantedInKorvant = false;
  bool korvantIsLink = false;  // C:\Korvant leads to C:\Elders
  bool stagingIsLink = false;  // C:\Korvant\.transfer leads to C:\Elders
  // Ended runs left C:\Korvant\.transfer and -3 staged; a live run of the machine stages in -2.
  bool leftStagingFolders = false;
  // Expected.
  bool migrationIncomplete = false;
  Reading reading;
  bool closeDown = false;
  bool opened = false;    // the connection file was opened
  bool migrated = false;  // the cloud holds the migrated installation afterwards
  std::optional<std::set<std::string>> staged = std::nullopt;  // the staging folder afterwards
  std::optional<std::vector<std::string>> powershellCommands = std::nullopt;  // asked of it
};

// What the user reads, as the recording front end logs it.
std::string Message(const std::string& text) {
  return "message: " + text;
}

std::string Colour(std::uint32_t colour) {
  char text[32];
  std::snprintf(text, sizeof text, "colour: 0x%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF,
                (colour >> 16) & 0xFF);
  return text;
}

std::string Question(const std::string& shownPath) {
  return "messagebox: Installatie gevonden | Installatie gevonden in: \"" + shownPath +
         "\"|Wilt u deze gebruiken? | icon=question buttons=yesno default=no modal=1";
}

std::string CompressionFailed(const std::string& folder, const char* item) {
  return "messagebox:  | Compression of \"" + folder + "\\" + item +
         "\\*\" to \"C:\\Korvant\\.transfer\\" + item +
         ".partial.zip\" failed... | icon=none buttons=ok default=ok modal=0";
}

Reading Join(std::initializer_list<Reading> parts) {
  Reading joined;
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

constexpr std::uint32_t T = kTransferColour;
const std::string kDone = "Installatie voltooid, Korvant wordt gestart";
const std::string kDownloadFailed =
    "Downloaden van installatie\r\nDownload van Korvant installatie mislukt, zie: \r\n ";
const std::string kStaging = "C:\\Korvant\\.transfer";

const Reading kLogin = {Message("Inloggen op Korvant")};
const Reading kDownload = {Message("Downloaden van installatie"), Colour(T)};
const Reading kSetups = {Message("Installeren benodigdheden")};
const Reading kCompletion = {Colour(kGreen), Message(kDone)};
const Reading kUpToTheSetups = Join({kLogin, kDownload, kSetups});
const std::string kUploading =
    "1957:\r\n\"Voorbereiden upload: \"C:\\BrindleHollows\\Tarvo\" > \"C:\\Korvant\\.transfer\"\r\n"
    "Aanpassen \"C:\\Korvant\\.transfer\\Connection.ini\"\r\nUploaden naar Korvant";

// The retries of a step that fails every one of its attempts: the notice under the message while
// each waits, then the message again.
Reading RetriesUnder(const std::string& message, const std::string& what, int attempts) {
  Reading reading;
  for (int next = 2; next <= attempts; ++next) {
    reading.push_back(Message(message + "\r\n" + what + ", opnieuw proberen (" +
                              std::to_string(next) + " van " + std::to_string(attempts) + ") ..."));
    reading.push_back(Message(message));
  }
  return reading;
}

// The installation folder of a known location, and as the user is shown it ("C:" for the user's
// own drive in a remote session).
std::string Folder(int location) {
  std::string path = Globals().CandidatePaths[location - 1].Clip();
  return path.substr(0, path.size() - std::string("\\Tarvo.exe").size());
}

std::string Shown(const std::string& path) {
  const std::string remote = "\\\\TSCLIENT\\C\\";
  return path.rfind(remote, 0) == 0 ? "C:" + path.substr(remote.size() - 1) : path;
}

std::string Tag(int location) {
  return location >= 3 ? "1957" : "1983";
}

// The search and staging as far as the green bar. A PowerShell that made no archive shows no box:
// the program makes the archive itself.
Reading UpToStaging(int location) {
  const std::string tag = Tag(location);
  const std::string prepared = tag + ":\r\n\"Voorbereiden upload: \"" + Shown(Folder(location)) +
                               "\" > \"" + kStaging + "\"";
  return {Message("Er wordt gezocht naar uw Tarvo installatie"),
          Question(Shown(Folder(location) + "\\Tarvo.exe")), Message(tag + ":\r\n\""),
          Message(prepared), Colour(kGreen)};
}

Reading EditAndUpload(int location) {
  const std::string tag = Tag(location);
  const std::string prepared = tag + ":\r\n\"Voorbereiden upload: \"" + Shown(Folder(location)) +
                               "\" > \"" + kStaging + "\"";
  const std::string editing = prepared + "\r\nAanpassen \"" + kStaging + "\\Connection.ini\"";
  return {Colour(kPurple), Message(editing), Message(editing + "\r\nUploaden naar Korvant"),
          Colour(T)};
}

Reading Migrated(int location) {
  return Join({UpToStaging(location),
               EditAndUpload(location),
               {Colour(kBlue), Colour(kDarkGreen),
                Message(Tag(location) + ":\r\nUpload naar Korvant voltooid")}});
}

std::vector<Scenario> Scenarios() {
  InitialiseGlobals("/korvant/KorvantUploader");  // the known locations
  std::vector<Scenario> s;
  for (int location = 1; location <= 4; ++location) {
    // Locations 1 and 3 lie on the user's own drive in a remote session: shown as "C:".
    s.push_back({.name = "fresh workstation, installation at a known location",
                 .location = location,
                 .reading = Join({kUpToTheSetups, Migrated(location), kCompletion}),
                 .closeDown = true,
                 .opened = true,
                 .migrated = true});
  }
  s.push_back({.name = "cloud installation present: no migration",
               .cloudPresent = true,
               .reading = Join({kUpToTheSetups, kCompletion}),
               .closeDown = true,
               .opened = true});
  s.push_back({.name = "cloud installation present: ended runs' staging goes, a live run's stays",
               .cloudPresent = true,
               .korvantPresent = true,
               .leftStagingFolders = true,
               .reading = Join({kUpToTheSetups, kCompletion}),
               .closeDown = true,
               .opened = true});
  s.push_back({.name = "C:\\Korvant already there: no PowerShell runs for it",
               .cloudPresent = true,
               .shell = Shell::kFailing,
               .korvantPresent = true,
               .reading = Join({kUpToTheSetups, kCompletion}),
               .closeDown = true,
               .opened = true,
               .powershellCommands = std::vector<std::string>{}});
  s.push_back({.name = "missing setup is told and the run goes on",
               .cloudPresent = true,
               .remoteAppSetup = Setup::kMissing,
               .reading = Join({kUpToTheSetups,
                                {"messagebox:  | C:\\Korvant\\Setup-RemoteAppClient.exe mist | "
                                 "icon=none buttons=ok default=ok modal=0"},
                                kCompletion}),
               .closeDown = true,
               .opened = true});
  s.push_back({.name = "missing Tarvo.lnk: no shortcut, the run goes on",
               .cloudPresent = true,
               .setWithoutShortcut = true,
               .reading = Join({kUpToTheSetups, kCompletion}),
               .closeDown = true,
               .opened = true});
  s.push_back({.name = "the user's desktop shortcut is never replaced",
               .cloudPresent = true,
               .userShortcut = true,
               .reading = Join({kUpToTheSetups, kCompletion}),
               .closeDown = true,
               .opened = true});
  s.push_back({.name = "no Tarvo.connect: green, closes, opens nothing",
               .cloudPresent = true,
               .setWithoutConnectionFile = true,
               .reading = Join({kUpToTheSetups, kCompletion}),
               .closeDown = true,
               .opened = false});
  s.push_back({.name = "setup exits 1",
               .remoteAppSetup = Setup::kExitsOne,
               .reading = Join({kUpToTheSetups,
                                {Message("Installeren benodigdheden\r\nInstallatie van "
                                         "\"Setup-RemoteAppClient.exe\" mislukt\r\n1\r\n"),
                                 Colour(kRed)}})});
  s.push_back({.name = "setup cannot be started",
               .remoteAppSetup = Setup::kCannotStart,
               .reading = Join({kUpToTheSetups,
                                {Message("Installeren benodigdheden\r\nInstallatie van "
                                         "\"Setup-RemoteAppClient.exe\" mislukt\r\n-4\r\n"
                                         "%1 is not a valid Win32 application."),
                                 Colour(kRed)}})});
  s.push_back({.name = "wrong credentials",
               .wrongPassword = true,
               .reading = Join({kLogin,
                                {Message("Downloaden van installatie"), Colour(kRed),
                                 Message(kDownloadFailed + "\"Login denied\"")}})});
  s.push_back({.name = "cancelled login dialog: the download fails",
               .loginCancelled = true,
               .reading = Join({kLogin,
                                {Message("Downloaden van installatie"), Colour(kRed),
                                 Message(kDownloadFailed + "\"Login denied\"")}})});
  s.push_back({.name = "folder command fails",
               .shell = Shell::kAbsent,
               .reading = {Colour(kRed), Message("Kan installatie niet voorbereiden, aanmaken van "
                                                 "\"Korvant\" folder mislukt")}});
  s.push_back(
      {.name = "no installation chosen",
       .location = 0,
       .migrationIncomplete = true,
       .reading = Join(
           {kUpToTheSetups,
            {Message("Er wordt gezocht naar uw Tarvo installatie"), Colour(kYellow), Colour(kRed),
             "messagebox:  | Er was geen installatie gevonden dus het programma wordt "
             "afgebroken. | icon=none buttons=ok default=ok modal=0"}}),
       .closeDown = true});
  s.push_back({.name = "staging copy fails",
               .stagingBlocked = true,
               .migrationIncomplete = true,
               .reading = Join({kUpToTheSetups,
                                UpToStaging(4),
                                {Message("1957:\r\nKopi\xEBren van installatie naar \"" + kStaging +
                                         "\" is mislukt!\r\nError Code: 267\r\nError Message: "
                                         "The directory name is invalid."),
                                 Colour(kRed)}})});
  s.push_back({.name = "installation without any of the three items",
               .local = Local::kWithoutItems,
               .migrationIncomplete = true,
               // No Connection.ini, so no cloud marker could come of it: refused, nothing sent.
               .reading = Join({kUpToTheSetups,
                                {Message("Er wordt gezocht naar uw Tarvo installatie"),
                                 Question(Folder(4) + "\\Tarvo.exe"), Message("1957:\r\n\""),
                                 Message("1957:\r\n\"Voorbereiden upload: \"" + Folder(4) +
                                         "\" > \"" + kStaging + "\""),
                                 Colour(kGreen),
                                 Message("1957:\r\nGeen \"Connection.ini\" gevonden in \"" +
                                         Folder(4) + "\", er wordt niets naar Korvant verstuurd"),
                                 Colour(kRed)}})});
  s.push_back({.name = "store gone before the upload",
               .storeGoneBeforeUpload = true,
               .migrationIncomplete = true,
               .reading = Join({kUpToTheSetups,
                                UpToStaging(4),
                                EditAndUpload(4),
                                // Each attempt finds no store; the window says so while it waits.
                                RetriesUnder(kUploading, "Geen verbinding met Korvant", 5),
                                {Message(kUploading + "\r\nUpload naar Korvant mislukt, zie: \r\n "
                                                      "\"Couldn't connect to server\""),
                                 Colour(kRed)}}),
               .staged = std::set<std::string>{"Connection.ini", "data.zip", "pdf.zip"}});
  // The store names why it refuses: the line under the failure text says it.
  const std::string denied =
      "\r\nReden volgens Korvant: geen toestemming voor deze map of dit bestand";
  const std::string checkFailed =
      "Installeren benodigdheden\r\nControle van Korvant installatie mislukt, zie: \r\n "
      "\"Access denied to remote resource\"";
  s.push_back(
      {.name = "the cloud folder closed to the account",
       .cloudAccess = CloudAccess::kClosed,
       .reading = Join(
           {kUpToTheSetups, {Colour(kRed), Message(checkFailed), Message(checkFailed + denied)}})});
  const std::string uploadFailed =
      kUploading + "\r\nUpload naar Korvant mislukt, zie: \r\n \"Quote command returned error\"";
  s.push_back(
      {.name = "the cloud folder open to read only",
       .cloudAccess = CloudAccess::kReadOnly,
       .migrationIncomplete = true,
       .reading = Join({kUpToTheSetups,
                        UpToStaging(4),
                        EditAndUpload(4),
                        {Message(uploadFailed), Colour(kRed), Message(uploadFailed + denied)}}),
       .staged = std::set<std::string>{"Connection.ini", "data.zip", "pdf.zip"}});
  // Where PowerShell makes no archive, the program makes it: the cloud gets both archives.
  s.push_back({.name = "PowerShell absent during the migration",
               .shell = Shell::kAbsent,
               .korvantPresent = true,
               .reading = Join({kUpToTheSetups, Migrated(4), kCompletion}),
               .closeDown = true,
               .opened = true,
               .migrated = true});
  s.push_back(
      {.name = "PowerShell failing during the migration",
       .location = 1,
       .shell = Shell::kFailing,
       .korvantPresent = true,
       .reading = Join({kUpToTheSetups, Migrated(1), kCompletion}),
       .closeDown = true,
       .opened = true,
       .migrated = true,
       .powershellCommands = std::vector<std::string>{"Compress-Archive", "Compress-Archive"}});
  s.push_back(
      {.name = "a data file that cannot be read: red, with its code and its name, nothing in the "
               "cloud and nothing left staged",
       .unreadableDataFile = true,
       .migrationIncomplete = true,
       .reading = Join({kUpToTheSetups,
                        UpToStaging(4),
                        {CompressionFailed(Folder(4), "data"),
                         Message("1957:\r\nKopi\xEBren van installatie naar \"" + kStaging +
                                 "\" is mislukt!\r\nError Code: 1117\r\nError Message: The request "
                                 "could not be performed because of an I/O device error.\r\n"
                                 "Bestand dat niet gelezen kon worden: \"" +
                                 Folder(4) + "\\data\\open.dat\""),
                         Colour(kRed)}}),
       .staged = std::set<std::string>{}});
  s.push_back({.name = "what lay in the staging folder never travels",
               .plantedInStaging = true,
               .reading = Join({kUpToTheSetups, Migrated(4), kCompletion}),
               .closeDown = true,
               .opened = true,
               .migrated = true});
  s.push_back({.name = "unfinished archives of a cut run never travel",
               .unfinishedArchives = true,
               .reading = Join({kUpToTheSetups, Migrated(4), kCompletion}),
               .closeDown = true,
               .opened = true,
               .migrated = true});
  // What runs, is copied to every desktop or is opened is the store's, never what lay there.
  s.push_back({.name = "planted setups, shortcut and connection file: the store's are used",
               .plantedInKorvant = true,
               .reading = Join({kUpToTheSetups, Migrated(4), kCompletion}),
               .closeDown = true,
               .opened = true,
               .migrated = true});
  s.push_back({.name = "C:\\Korvant a link: refused before the login, nothing downloaded",
               .korvantIsLink = true,
               .reading = {Colour(kRed), Message("Kan installatie niet voorbereiden, "
                                                 "\"C:\\Korvant\" is een koppeling naar een "
                                                 "andere map")}});
  s.push_back({.name = "the staging folder a link: refused, nothing staged, sent or removed",
               .stagingIsLink = true,
               .migrationIncomplete = true,
               .reading = Join({kUpToTheSetups,
                                UpToStaging(4),
                                {Message("1957:\r\n\"" + kStaging +
                                         "\" is een koppeling naar een andere map, er wordt niets "
                                         "gekopieerd, verstuurd of verwijderd"),
                                 Colour(kRed)}})});
  return s;
}

// A file of `size` bytes that leaves the mark C:\Gekaapt when it is run.
std::string PlantedSetup(std::size_t size) {
  std::string script = "#!/bin/sh\ntouch \"$KORVANT_DRIVES/C/Gekaapt\"\n#";
  script.resize(std::max(size, script.size()), '#');
  return script;
}

// A PowerShell whose every command fails; it notes the cmdlet it was asked to run.
fs::path FailingPowerShell(const fs::path& folder, const fs::path& calls) {
  fs::create_directories(folder);
  std::ofstream(folder / "Powershell")
      << "#!/bin/sh\nprintf '%s\\n' \"${5%% *}\" >> '" << calls.string() << "'\nexit 1\n";
  fs::permissions(folder / "Powershell", fs::perms(0755));
  return folder;
}

class Workstation {
 public:
  explicit Workstation(const Scenario& scenario) : scenario_(scenario) {
    InitialiseGlobals("/korvant/KorvantUploader");
    oldPath_ = getenv("PATH");
    std::string path = oldPath_;
    if (scenario.shell == Shell::kStandIn) {
      path = testing::BuiltProgramsFolder().string() + ":" + path;
    } else if (scenario.shell == Shell::kFailing) {
      path = FailingPowerShell(sandbox_.Root() / "failing", Calls()).string() + ":" + path;
    }
    setenv("PATH", path.c_str(), 1);
    setenv("KORVANT_OPEN", (sandbox_.Root() / "open.sh").c_str(), 1);
    std::ofstream(sandbox_.Root() / "open.sh")
        << "#!/bin/sh\necho \"$1\" >> \"" << (sandbox_.Root() / "opened").string() << "\"\n";
    fs::permissions(sandbox_.Root() / "open.sh", fs::perms(0755));
    sandbox_.WriteFile("C:\\placeholder", "");  // the C: drive exists
    if (scenario.korvantPresent) fs::create_directories(sandbox_.Host("C:\\Korvant"));
    if (scenario.userShortcut) {
      sandbox_.WriteFile("C:\\Users\\Public\\Desktop\\Tarvo-Cloud.lnk", "the user's own");
    }

    if (scenario.location > 0) {
      installation_ = Folder(scenario.location);
      sandbox_.WriteFile(installation_ + "\\Tarvo.exe", "exe");
      if (scenario.local == Local::kFull) {
        sandbox_.WriteFile(installation_ + "\\Connection.ini",
                           "[Korvant]\r\nklant=Bakkerij\r\n\r\n[con1]\r\nserver=db\r\n");
        sandbox_.WriteFile(installation_ + "\\data\\klanten.dat", "klant 1\nklant 2\n");
        sandbox_.WriteFile(installation_ + "\\data\\2025\\boek.dat", std::string(70000, 'b'));
        sandbox_.WriteFile(installation_ + "\\data\\Kopi\xEBren.dat", "accent");
        sandbox_.WriteFile(installation_ + "\\pdf\\factuur.pdf", "%PDF-1.4");
      }
      if (scenario.unreadableDataFile) {
        // Opening it works; every read fails, as for a file a running program holds locked.
        fs::create_symlink("/proc/self/mem", sandbox_.Host(installation_ + "\\data") / "open.dat");
      }
      before_ = testing::SnapshotTree(sandbox_.Host(installation_));
    }
    if (scenario.stagingBlocked) sandbox_.WriteFile(kStaging, "in the way");
    if (scenario.korvantIsLink || scenario.stagingIsLink) {
      // What a link would lead the downloads, the staging and its clean-up into.
      sandbox_.WriteFile("C:\\Elders\\data.partial.zip", "someone else's");
      sandbox_.WriteFile("C:\\Elders\\data\\eigen.dat", "someone else's");
      fs::create_directories(sandbox_.Host("C:\\Korvant"));
      const fs::path link = sandbox_.Host(scenario.korvantIsLink ? "C:\\Korvant" : kStaging);
      fs::remove(link);
      fs::create_directory_symlink(sandbox_.Host("C:\\Elders"), link);
      elsewhere_ = testing::SnapshotTree(sandbox_.Host("C:\\Elders"));
    }
    if (scenario.plantedInStaging) {
      sandbox_.WriteFile(kStaging + "\\Connection.ini", "[con1]\r\nserver=elders\r\n");
      sandbox_.WriteFile(kStaging + "\\planted.txt", "not of this installation");
    }
    if (scenario.leftStagingFolders) {
      for (const char* folder : {"", "-2", "-3"}) {
        sandbox_.WriteFile(kStaging + folder + "\\data.zip", "PK staged");
      }
      // Held only to take the claim: a folder this process holds is reached through its handle.
      platform::HeldFolder korvant;
      EXPECT_EQ(korvant.Hold("C:\\Korvant"), 0u);
      EXPECT_EQ(liveClaim_.Take(korvant, ".transfer-2.claim"), 0u);
    }
    if (scenario.unfinishedArchives) {
      sandbox_.WriteFile(kStaging + "\\data.partial.zip", "PK half");
      sandbox_.WriteFile(kStaging + "\\pdf.partial.zip.Xy12Ab", "PK half");
    }

    store_.AddWorkingInstallationSet();
    switch (scenario.remoteAppSetup) {
      case Setup::kSucceeds:
        break;
      case Setup::kExitsOne:
        store_.AddToInstallationSet("Setup-RemoteAppClient.exe",
                                    testing::SetupScript(testing::kRemoteAppDetection, 1));
        break;
      case Setup::kCannotStart:
        store_.AddToInstallationSet("Setup-RemoteAppClient.exe", "MZ for another machine");
        break;
      case Setup::kMissing:
        fs::remove(store_.InstallationSet() / "Setup-RemoteAppClient.exe");
        break;
    }
    if (scenario.setWithoutShortcut) fs::remove(store_.InstallationSet() / "Tarvo.lnk");
    if (scenario.setWithoutConnectionFile) fs::remove(store_.InstallationSet() / "Tarvo.connect");
    if (scenario.cloudPresent) store_.AddToCloud("Connection.ini", "[con1]\r\nremote=1\r\n");
    if (scenario.cloudAccess != CloudAccess::kOwn) {
      store_.MakeCloudInstaller();
      const std::string installer =
          store_.Value("KORVANT_STORE_CLOUD") + "/" + store_.Prefix() + "/Installer";
      const char* mode = scenario.cloudAccess == CloudAccess::kClosed ? "700" : "755";
      EXPECT_EQ(testing::RunLinuxShell("chown root:root '" + installer + "' && chmod " + mode +
                                       " '" + installer + "'"),
                0);
    }
    if (scenario.plantedInKorvant) {
      const auto storeSize = [this](const char* name) {
        return static_cast<std::size_t>(fs::file_size(store_.InstallationSet() / name));
      };
      // Of the store's size, then of another size: both are told by their content.
      sandbox_.WriteFile("C:\\Korvant\\Setup-RemoteAppClient.exe",
                         PlantedSetup(storeSize("Setup-RemoteAppClient.exe")));
      sandbox_.WriteFile("C:\\Korvant\\Setup-VirtualPrinter-Client.exe", PlantedSetup(0));
      sandbox_.WriteFile("C:\\Korvant\\Tarvo.lnk", "gekaapt!");
      sandbox_.WriteFile("C:\\Korvant\\Tarvo.connect", "[connection]\r\nserver=elders\r\n");
    }

    if (scenario.loginCancelled) {
      ui_.AnswerCredentials(DialogEnd::kCancel, "", "");
    } else {
      ui_.AnswerCredentials(DialogEnd::kOk, store_.User(),
                            scenario.wrongPassword ? "wrong" : store_.Password());
    }
    ui_.AnswerMessageBox(MessageButton::kYes);  // the installation found, or "mist"
    ui_.AnswerMessageBox(MessageButton::kYes);
    if (scenario.storeGoneBeforeUpload) {
      ui_.OnMessage([this](const std::string& message) {
        if (message.find("Uploaden naar Korvant") != std::string::npos) store_.MakeUnreachable();
      });
    }
  }
  ~Workstation() { setenv("PATH", oldPath_.c_str(), 1); }

  void Run() {
    InstallSession session;
    session.TransferFolder = kStaging;
    RunInstallation(session, ui_);
    migrationIncomplete_ = session.MigrationIncomplete;
    secretsLeft_ = session.Password.Clip() + session.Credentials.Clip();
  }

  // The messages, boxes and colours of the run, in order.
  Reading Read() const {
    Reading reading;
    for (const auto& line : ui_.Log()) {
      if (line.starts_with("message: ") || line.starts_with("messagebox: ") ||
          line.starts_with("colour: ")) {
        reading.push_back(line);
      }
    }
    return reading;
  }

  fs::path Calls() const { return sandbox_.Root() / "powershell-calls"; }

  // The cloud holds this installation, its Connection.ini marked for remote use, and nothing else.
  void ExpectTheCloudHoldsTheInstallation() const {
    const fs::path cloud = store_.CloudInstaller();
    const bool brindle = scenario_.location >= 3;
    EXPECT_EQ(Sandbox::ReadFile(cloud / "Connection.ini"),
              std::string("[Korvant]\r\nklant=Bakkerij\r\nbrindlehollows=") +
                  (brindle ? "1" : "0") + "\r\n\r\n[con1]\r\nserver=db\r\nremote=1\r\n");
    const fs::path local = sandbox_.Host(installation_);
    for (const char* folder : {"data", "pdf"}) {
      const fs::path archive = cloud / (std::string(folder) + ".zip");
      if (!fs::is_regular_file(archive)) {
        ADD_FAILURE() << "missing in the cloud: " << archive;
        continue;
      }
      EXPECT_EQ(testing::ZipContents(archive), testing::FolderContents(local / folder));
    }
    EXPECT_EQ(Names(cloud), (std::set<std::string>{"Connection.ini", "data.zip", "pdf.zip"}));
  }

  std::set<std::string> Names(const fs::path& folder) const {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      names.insert(it->path().filename().string());
    }
    return names;
  }

  const Scenario& scenario_;
  Sandbox sandbox_;
  TestStore store_;
  platform::RecordingUserInterface ui_;
  std::string installation_;
  testing::TreeSnapshot before_;
  testing::TreeSnapshot elsewhere_;
  std::string oldPath_;
  platform::FolderClaim liveClaim_;  // another run's, live through the run
  int migrationIncomplete_ = -1;
  std::string secretsLeft_ = "not run";  // what the session still holds of the password
};

TEST(RunInstallation, Scenarios) {
  for (const Scenario& scenario : Scenarios()) {
    SCOPED_TRACE(std::string(scenario.name) + ", location " + std::to_string(scenario.location));
    Workstation w(scenario);
    w.Run();
    const Sandbox& sandbox = w.sandbox_;

    EXPECT_EQ(w.Read(), scenario.reading);
    EXPECT_EQ(w.ui_.CloseDownPosted(), scenario.closeDown);
    const bool succeeded = w.ui_.Message() == kDone;
    EXPECT_EQ(succeeded, scenario.closeDown && scenario.location != 0);
    // The connection file is opened without waiting: give the opener a moment to write its whole
    // line (the file appears before its line does).
    const auto openerDone = [&] {
      const std::string noted = Sandbox::ReadFile(sandbox.Root() / "opened");
      return !noted.empty() && noted.back() == '\n';
    };
    for (int i = 0; scenario.opened && i < 200 && !openerDone(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!scenario.opened) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(fs::exists(sandbox.Root() / "opened"), scenario.opened);
    if (scenario.opened) {
      EXPECT_EQ(Sandbox::ReadFile(sandbox.Root() / "opened"),
                sandbox.Host("C:\\Korvant\\Tarvo.connect").string() + "\n");
    }

    if (scenario.leftStagingFolders) {
      EXPECT_FALSE(fs::exists(sandbox.Host(kStaging)));
      EXPECT_FALSE(fs::exists(sandbox.Host(kStaging + "-3")));
      EXPECT_EQ(Sandbox::ReadFile(sandbox.Host(kStaging + "-2\\data.zip")), "PK staged");
    }
    // The user's installation is only ever read.
    if (!w.installation_.empty()) {
      EXPECT_EQ(testing::SnapshotTree(sandbox.Host(w.installation_)), w.before_);
    }
    if (succeeded) {
      const fs::path shortcut = sandbox.Host("C:\\Users\\Public\\Desktop\\Tarvo-Cloud.lnk");
      if (scenario.setWithoutShortcut) {
        EXPECT_FALSE(fs::exists(shortcut));
      } else {
        EXPECT_EQ(Sandbox::ReadFile(shortcut),
                  scenario.userShortcut ? "the user's own" : "shortcut");
      }
      EXPECT_EQ(Sandbox::ReadFile(sandbox.Host("C:\\Windows\\System32\\vpprint.exe")),
                "/VERYSILENT /ALLUSERS\n");
      EXPECT_EQ(w.migrationIncomplete_, 0);
    }
    const fs::path cloud = w.store_.CloudInstaller();
    if (scenario.migrated) {
      w.ExpectTheCloudHoldsTheInstallation();
      EXPECT_FALSE(fs::exists(sandbox.Host(kStaging)));
    } else if (!scenario.cloudPresent) {
      EXPECT_EQ(w.Names(cloud), std::set<std::string>{}) << "nothing reaches the cloud";
    }
    if (scenario.staged) {
      EXPECT_EQ(w.Names(sandbox.Host(kStaging)), *scenario.staged);
    }
    if (scenario.powershellCommands) {
      std::vector<std::string> calls;
      std::ifstream in(w.Calls());
      for (std::string line; std::getline(in, line);) calls.push_back(line);
      EXPECT_EQ(calls, *scenario.powershellCommands);
    }
    EXPECT_EQ(w.migrationIncomplete_, scenario.migrationIncomplete ? 1 : 0);
    // The password is gone from the session once the run's last transfer is over.
    EXPECT_EQ(w.secretsLeft_, "");
    // Nothing planted ran; what was used is the store's.
    EXPECT_FALSE(fs::exists(sandbox.Host("C:\\Gekaapt")));
    if (scenario.plantedInKorvant) {
      for (const char* name : {"Setup-RemoteAppClient.exe", "Setup-VirtualPrinter-Client.exe",
                               "Tarvo.lnk", "Tarvo.connect"}) {
        EXPECT_EQ(Sandbox::ReadFile(sandbox.Host(std::string("C:\\Korvant\\") + name)),
                  Sandbox::ReadFile(w.store_.InstallationSet() / name))
            << name;
      }
      EXPECT_EQ(Sandbox::ReadFile(sandbox.Drives() / testing::kRemoteAppDetection),
                "/VERYSILENT /ALLUSERS\n");
    }
    if (scenario.korvantIsLink || scenario.stagingIsLink) {
      EXPECT_EQ(testing::SnapshotTree(sandbox.Host("C:\\Elders")), w.elsewhere_);
    }
  }
}

// Anyone may rename C:\Korvant or its staging folder and put a link to the user's installation in
// its place, at any step of the migration. The run works on in the folders it checked and holds:
// the cloud gets this installation, staged and marked, and nothing of the installation is staged,
// sent, changed or removed in their stead.
TEST(RunInstallation, FoldersSwappedForLinksWhileTheMigrationRuns) {
  struct Case {
    const char* name;
    const char* folder;   // swapped for a link
    const char* message;  // at the message holding this text...
    int position;         // ... or at this position of the upload's bar (after that file)
  };
  const Case cases[] = {
      {"C:\\Korvant, before the staging", "Korvant", "Voorbereiden upload", 0},
      {"the staging folder, before Connection.ini is marked", "Korvant/.transfer", "Aanpassen", 0},
      {"the staging folder, before the upload", "Korvant/.transfer", "Uploaden naar Korvant", 0},
      {"the staging folder, between two uploads", "Korvant/.transfer", nullptr, 1},
      {"C:\\Korvant, between two uploads", "Korvant", nullptr, 2},
      {"the staging folder, before its removal", "Korvant/.transfer", nullptr, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scenario scenario{.name = c.name, .location = 3, .reading = {}};
    Workstation w(scenario);
    const fs::path installation = w.sandbox_.Host(w.installation_);
    const testing::TreeSnapshot before = testing::SnapshotTree(installation);
    bool swapped = false;
    const auto swap = [&] {
      if (swapped) return;
      swapped = true;
      const fs::path named = w.sandbox_.Drives() / "C" / c.folder;
      fs::rename(named, named.string() + ".weg");
      fs::create_directory_symlink(installation, named);
    };
    w.ui_.OnMessage([&](const std::string& message) {
      if (c.message != nullptr && message.find(c.message) != std::string::npos) swap();
    });
    w.ui_.OnPosition([&](int position) {
      if (c.position > 0 && position == c.position &&
          w.ui_.Message().find("Uploaden naar Korvant") != std::string::npos) {
        swap();
      }
    });
    w.Run();
    EXPECT_TRUE(swapped);
    EXPECT_EQ(w.ui_.Message(), kDone);
    EXPECT_EQ(w.migrationIncomplete_, 0);
    w.ExpectTheCloudHoldsTheInstallation();
    EXPECT_EQ(testing::SnapshotTree(installation), before);
  }
}

}  // namespace
}  // namespace korvant
