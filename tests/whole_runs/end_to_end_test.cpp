// KorvantUploader itself, started in a terminal and from a script, against the real store.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "support/line.h"
#include "support/program_under_test.h"
#include "support/sandbox.h"
#include "support/test_store.h"
#include "support/tree_snapshot.h"
#include "support/zip_contents.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

constexpr const char* kInstallation = R"(C:\BrindleHollows\Tarvo)";

std::vector<std::string> CommaList(const std::string& text) {
  std::vector<std::string> items;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// A till's folder: its drives with a local installation of its own (3 MiB of data, its number in
// every file).
fs::path MakeTillDesk(const fs::path& desk, std::size_t till) {
  const fs::path installation = desk / "drives" / "C" / "BrindleHollows" / "Tarvo";
  fs::create_directories(installation / "data");
  fs::create_directories(installation / "pdf");
  std::ofstream(installation / "Tarvo.exe") << "exe";
  std::ofstream(installation / "Connection.ini") << "[con1]\r\ntill=" << till << "\r\n";
  std::ofstream(installation / "data" / "boek.dat")
      << std::string(3 << 20, static_cast<char>('a' + till));
  std::ofstream(installation / "pdf" / "factuur.pdf") << "%PDF till " << till;
  return desk;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = (testing::BuiltProgramsFolder() / "KorvantUploader").string();
    opened_ = sandbox_.Root() / "opened";
    const fs::path opener = sandbox_.Root() / "open.sh";
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> \"" << opened_.string() << "\"\n";
    fs::permissions(opener, fs::perms(0755));
    setenv("KORVANT_OPEN", opener.c_str(), 1);
    setenv("KORVANT_DEBUG_OUTPUT", (sandbox_.Root() / "debug.log").c_str(), 1);

    store_.AddWorkingInstallationSet();

    sandbox_.WriteFile(std::string(kInstallation) + "\\Tarvo.exe", "exe");
    sandbox_.WriteFile(std::string(kInstallation) + "\\Connection.ini",
                       "[Korvant]\nklant=Bakkerij\n[con1]\nserver=db");  // LF, no final break
    sandbox_.WriteFile(std::string(kInstallation) + "\\data\\klanten.dat", "klant 1\n");
    sandbox_.WriteFile(std::string(kInstallation) + "\\data\\2025\\boek.dat",
                       std::string(3 << 20, 'b'));
    sandbox_.WriteFile(std::string(kInstallation) + "\\pdf\\factuur.pdf", "%PDF-1.4");
    before_ = testing::SnapshotTree(sandbox_.Host(kInstallation));
  }
  void TearDown() override {
    unsetenv("KORVANT_OPEN");
    unsetenv("KORVANT_DEBUG_OUTPUT");
  }

  bool WaitForOpened() const {
    for (int i = 0; i < 100 && !fs::exists(opened_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fs::exists(opened_);
  }

  Sandbox sandbox_;
  testing::TestStore store_;
  std::string program_;
  fs::path opened_;
  testing::TreeSnapshot before_;
};

// Both runs go through a line with a round trip of its own, and each logs in to the store once:
// the listing, the downloads, the store-copy checks, the probe, the lock, the uploads and the
// final check all go over the one SSH session.
TEST_F(EndToEnd, AFreshWorkstationMigratesThenASecondRunFindsTheCloudInstallation) {
  const testing::Line line(store_, testing::LineShape().Delay(5));
  const int loginsBefore = store_.Logins();
  {
    testing::TerminalProgram run(program_, {});
    ASSERT_TRUE(run.WaitFor("Gebruikersnaam:")) << run.Output();
    run.Type(store_.User() + "\r");
    ASSERT_TRUE(run.WaitFor("Wachtwoord:")) << run.Output();
    run.Type(store_.Password() + "\r");
    ASSERT_TRUE(run.WaitFor("Wilt u deze gebruiken?", std::chrono::seconds(30))) << run.Output();
    run.Type("j");
    const auto end = run.WaitForEnd(std::chrono::seconds(60));
    ASSERT_TRUE(end.has_value()) << run.Output();
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->code, 0);
    EXPECT_EQ(run.Output().find(store_.Password()), std::string::npos) << "password echoed";
  }
  EXPECT_EQ(store_.Logins() - loginsBefore, 1) << "logins of the first run";

  // The store holds the marked Connection.ini and the two folders as archives.
  const fs::path cloud = store_.CloudInstaller();
  EXPECT_EQ(Sandbox::ReadFile(cloud / "Connection.ini"),
            "[Korvant]\nklant=Bakkerij\nbrindlehollows=1\r\n[con1]\nserver=db\r\nremote=1\r\n");
  const fs::path local = sandbox_.Host(kInstallation);
  EXPECT_EQ(testing::ZipContents(cloud / "data.zip"), testing::FolderContents(local / "data"));
  EXPECT_EQ(testing::ZipContents(cloud / "pdf.zip"), testing::FolderContents(local / "pdf"));

  // The workstation: the set, the clients, the shortcut; no staging left; the installation as it
  // was; the cloud connection started; the window's placement remembered.
  for (const char* name : {"Tarvo.lnk", "Tarvo.connect", "Setup-RemoteAppClient.exe",
                           "Setup-VirtualPrinter-Client.exe"}) {
    EXPECT_TRUE(fs::is_regular_file(sandbox_.Host(std::string("C:\\Korvant\\") + name))) << name;
  }
  EXPECT_TRUE(fs::exists(
      sandbox_.Host(R"(C:\Program Files (x86)\Connection Client\RemoteApp\RemoteAppClient.exe)")));
  EXPECT_TRUE(fs::exists(sandbox_.Host(R"(C:\Windows\System32\vpprint.exe)")));
  EXPECT_EQ(Sandbox::ReadFile(sandbox_.Host(R"(C:\Users\Public\Desktop\Tarvo-Cloud.lnk)")),
            "shortcut");
  EXPECT_FALSE(fs::exists(sandbox_.Host(R"(C:\Korvant\.transfer)")));
  EXPECT_EQ(testing::SnapshotTree(local), before_);
  EXPECT_TRUE(WaitForOpened());
  EXPECT_NE(Sandbox::ReadFile("KorvantUploader.INI").find("[InstallSearch]"), std::string::npos);

  // The second run, driven from a script: the cloud installation is there, nothing is migrated.
  fs::remove(opened_);
  const int loginsBeforeSecond = store_.Logins();
  const auto second = testing::RunThroughPipes(
      program_, {}, store_.User() + "\n" + store_.Password() + "\n", std::chrono::seconds(60));
  ASSERT_TRUE(second.end.has_value()) << second.output;
  EXPECT_EQ(store_.Logins() - loginsBeforeSecond, 1) << "logins of the second run";
  EXPECT_EQ(second.end->code, 0);
  EXPECT_EQ(second.output.find("Er wordt gezocht"), std::string::npos) << second.output;
  EXPECT_NE(second.output.find("[message] Installatie voltooid, Korvant wordt gestart"),
            std::string::npos)
      << second.output;
  EXPECT_TRUE(WaitForOpened());
  EXPECT_EQ(testing::SnapshotTree(local), before_);
}

TEST_F(EndToEnd, AFailedRunKeepsItsWindowUntilTheUserClosesIt) {
  const auto run = testing::RunThroughPipes(program_, {}, store_.User() + "\nwrong\n\n",
                                            std::chrono::seconds(60));
  ASSERT_TRUE(run.end.has_value()) << run.output;
  EXPECT_EQ(run.end->code, 0);
  EXPECT_NE(run.output.find("[message+]  \"Login denied\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[close]"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(opened_));
  EXPECT_EQ(testing::SnapshotTree(sandbox_.Host(kInstallation)), before_);
}

// A support log that cannot be written (its folder's place taken by a file) costs the run nothing:
// the failure shows as ever, only without the line that would name the log.
TEST_F(EndToEnd, ARunThatCannotWriteItsSupportLogRunsAllTheSame) {
  const fs::path blocked = sandbox_.Root() / "state-is-a-file";
  std::ofstream(blocked) << "not a folder";
  setenv("XDG_STATE_HOME", blocked.c_str(), 1);
  const auto run = testing::RunThroughPipes(program_, {}, store_.User() + "\nwrong\n\n",
                                            std::chrono::seconds(60));
  ASSERT_TRUE(run.end.has_value()) << run.output;
  EXPECT_EQ(run.end->code, 0);
  EXPECT_NE(run.output.find("[message+]  \"Login denied\""), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Logboek"), std::string::npos) << run.output;
  EXPECT_EQ(Sandbox::ReadFile(blocked), "not a folder");
}

// Many workstations of a roll-out started at the same moment against one store on OpenSSH's
// defaults, which drops connections beyond ten that are not logged in yet: each run mends that by
// itself and completes. (scripts/load.sh starts 80 and more.)
TEST_F(EndToEnd, WorkstationsStartedTogetherAllComplete) {
  constexpr int kWorkstations = 24;
  unsetenv("KORVANT_DEBUG_OUTPUT");  // as on a user's workstation
  store_.AddToInstallationSet("Handleiding.pdf", std::string(2 << 20, 'h'));
  store_.AddToCloud("Connection.ini", "[con1]\r\nremote=1\r\n");
  std::vector<testing::PipedRun> runs(kWorkstations);
  {
    std::vector<std::thread> started;
    for (int i = 0; i < kWorkstations; ++i) {
      const fs::path desk = sandbox_.Root() / ("ws-" + std::to_string(i));
      fs::create_directories(desk / "drives" / "C");
      started.emplace_back([&, i, desk] {
        // Each in a folder of its own (the INI file) with a drives folder of its own.
        runs[static_cast<std::size_t>(i)] = testing::RunThroughPipes(
            "/bin/sh",
            {"-c", "cd \"$0\" && KORVANT_DRIVES=\"$1\" exec \"$2\"", desk.string(),
             (desk / "drives").string(), program_},
            store_.User() + "\n" + store_.Password() + "\n\n", std::chrono::minutes(4));
      });
    }
    for (std::thread& run : started) run.join();
  }
  int retries = 0;
  for (int i = 0; i < kWorkstations; ++i) {
    SCOPED_TRACE("workstation " + std::to_string(i));
    const testing::PipedRun& run = runs[static_cast<std::size_t>(i)];
    ASSERT_TRUE(run.end.has_value()) << run.output;
    EXPECT_EQ(run.end->code, 0);
    EXPECT_NE(run.output.find("[message] Installatie voltooid, Korvant wordt gestart"),
              std::string::npos)
        << run.output;
    for (std::size_t at = 0; (at = run.output.find("opnieuw proberen", at)) != std::string::npos;
         ++at) {
      ++retries;
    }
  }
  std::cout << "  " << kWorkstations << " workstations, " << retries << " retries shown\n";
}

// The tills of one shop, each with an installation of its own, started together over one line
// slow enough that their uploads would overlap: the cloud ends with one till's three files and
// nothing else, that till alone says "Upload naar Korvant voltooid", and every other till ends
// green on the second run's path (or, were it to fail, red): none claims an upload it did not make.
TEST_F(EndToEnd, TillsOfOneShopStartedTogetherLeaveOneTillsInstallation) {
  unsetenv("KORVANT_DEBUG_OUTPUT");
  setenv("KORVANT_LOCK_POLL_MS", "200", 1);
  std::vector<std::pair<std::string, std::string>> accounts = {{store_.User(), store_.Password()}};
  for (const std::string& till : CommaList(store_.Value("KORVANT_STORE_TILLS"))) {
    accounts.emplace_back(till.substr(0, till.find(':')), till.substr(till.find(':') + 1));
  }
  ASSERT_GE(accounts.size(), 5u);
  for (const std::size_t tills : {2u, 5u}) {
    SCOPED_TRACE(std::to_string(tills) + " tills");
    store_.Clear();
    store_.AddWorkingInstallationSet();
    // 3 MiB of archive per till at 4 MB/s: each upload outlasts the others' start.
    const testing::Line line(store_, testing::LineShape().Delay(5).Up("4M"));
    std::vector<fs::path> desks;
    std::vector<testing::PipedRun> runs(tills);
    {
      std::vector<std::thread> started;
      for (std::size_t i = 0; i < tills; ++i) {
        const fs::path desk = MakeTillDesk(
            sandbox_.Root() / ("till-" + std::to_string(tills) + "-" + std::to_string(i)), i);
        desks.push_back(desk);
        started.emplace_back([&, i, desk] {
          runs[i] = testing::RunThroughPipes(
              "/bin/sh",
              {"-c",
               "cd \"$0\" && KORVANT_DRIVES=\"$1\" KORVANT_DEBUG_OUTPUT=\"$0/trace.log\" exec "
               "\"$2\"",
               desk.string(), (desk / "drives").string(), program_},
              accounts[i].first + "\n" + accounts[i].second + "\nj\n\n\n", std::chrono::minutes(4));
        });
      }
      for (std::thread& run : started) run.join();
    }
    const fs::path cloud = store_.CloudInstaller();
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(cloud)) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"Connection.ini", "data.zip", "pdf.zip"}));
    const std::string ini = Sandbox::ReadFile(cloud / "Connection.ini");
    int uploaded = 0;
    for (std::size_t i = 0; i < tills; ++i) {
      SCOPED_TRACE("till " + std::to_string(i));
      const testing::PipedRun& run = runs[i];
      ASSERT_TRUE(run.end.has_value()) << run.output;
      EXPECT_EQ(run.end->code, 0);
      const bool claims = run.output.find("Upload naar Korvant voltooid") != std::string::npos;
      const bool green = run.output.find("[message] Installatie voltooid, Korvant wordt gestart") !=
                         std::string::npos;
      EXPECT_TRUE(green) << run.output << Sandbox::ReadFile(desks[i] / "trace.log");
      if (!claims) continue;
      ++uploaded;
      // The cloud holds exactly the installation of the till that says so.
      const fs::path installation = desks[i] / "drives" / "C" / "BrindleHollows" / "Tarvo";
      EXPECT_NE(ini.find("till=" + std::to_string(i)), std::string::npos) << ini;
      EXPECT_EQ(testing::ZipContents(cloud / "data.zip"),
                testing::FolderContents(installation / "data"));
      EXPECT_EQ(testing::ZipContents(cloud / "pdf.zip"),
                testing::FolderContents(installation / "pdf"));
    }
    EXPECT_EQ(uploaded, 1);
  }
  unsetenv("KORVANT_LOCK_POLL_MS");
}

// A run ended by a signal in the middle of its upload (SIGTERM, as a log-off or an administrator
// sends it) gives the shop's lock back with one try, keeps what it staged and sent for a later
// resume, and leaves no marker; the shop's other till, waiting for that lock, completes within
// two minutes instead of waiting ten for the lock to go stale. The durations come from the line.
TEST_F(EndToEnd, ARunEndedByASignalGivesTheLockBackAndTheOtherTillCompletes) {
  unsetenv("KORVANT_DEBUG_OUTPUT");
  setenv("KORVANT_LOCK_POLL_MS", "200", 1);
  const std::string other = CommaList(store_.Value("KORVANT_STORE_TILLS")).front();
  const std::pair<std::string, std::string> accounts[] = {
      {store_.User(), store_.Password()},
      {other.substr(0, other.find(':')), other.substr(other.find(':') + 1)}};
  // 3 MiB of archive per till at 256 kB/s: each upload lasts some 12 s.
  const testing::Line line(store_, testing::LineShape().Delay(5).Up("256k"));
  const fs::path cloud = store_.CloudInstaller();
  std::vector<fs::path> desks;
  for (int i = 0; i < 2; ++i) {
    desks.push_back(MakeTillDesk(sandbox_.Root() / ("till-" + std::to_string(i)), i));
  }
  std::vector<testing::PipedRun> runs(2);
  const auto start = [&](int i) {
    return std::thread([&, i] {
      runs[i] = testing::RunThroughPipes(
          "/bin/sh",
          {"-c",
           "cd \"$0\" && echo $$ > pid && KORVANT_DRIVES=\"$1\" "
           "KORVANT_DEBUG_OUTPUT=\"$0/trace.log\" exec \"$2\"",
           desks[i].string(), (desks[i] / "drives").string(), program_},
          accounts[i].first + "\n" + accounts[i].second + "\nj\n\n\n", std::chrono::minutes(3));
    });
  };
  // Polls what the runs leave for `what`, for a minute at most.
  const auto waitUntil = [](const std::function<bool()>& what) {
    for (int i = 0; i < 600 && !what(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return what();
  };
  std::thread first = start(0);
  std::string part;
  const bool sending = waitUntil([&] {
    std::error_code error;
    for (fs::directory_iterator it(cloud, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      std::error_code sizeError;
      const auto size = fs::file_size(it->path(), sizeError);
      if (name.starts_with("data.zip.") && name.ends_with(".part") && !sizeError && size > 0) {
        part = name;
        return true;
      }
    }
    return false;
  });
  std::thread second = start(1);
  const bool waiting = waitUntil([&] {
    return Sandbox::ReadFile(desks[1] / "trace.log").find(": waiting") != std::string::npos;
  });
  pid_t pid = 0;
  std::ifstream(desks[0] / "pid") >> pid;
  const bool signalled = sending && waiting && pid > 0 && ::kill(pid, SIGTERM) == 0;
  const auto signalledAt = std::chrono::steady_clock::now();
  first.join();
  // Right after the first run ended: its lock is gone or already the other till's, no marker, its
  // part on the store and its staged files kept.
  const bool markerAfterStop = fs::exists(cloud / "Connection.ini");
  const bool partKept = fs::exists(cloud / part);
  second.join();
  const auto otherTillTook = std::chrono::steady_clock::now() - signalledAt;
  unsetenv("KORVANT_LOCK_POLL_MS");

  ASSERT_TRUE(signalled) << "sending " << sending << ", waiting " << waiting;
  ASSERT_TRUE(runs[0].end.has_value()) << runs[0].output;
  EXPECT_EQ(runs[0].end->code, 0);
  EXPECT_NE(runs[0].output.find("Gestopt op verzoek, de upload gaat de volgende keer verder"),
            std::string::npos)
      << runs[0].output << Sandbox::ReadFile(desks[0] / "trace.log");
  EXPECT_EQ(runs[0].output.find("Upload naar Korvant voltooid"), std::string::npos);
  EXPECT_FALSE(markerAfterStop);
  EXPECT_TRUE(partKept) << part;
  EXPECT_TRUE(fs::exists(desks[0] / "drives" / "C" / "Korvant" / ".transfer" / "data.zip"));
  EXPECT_NE(Sandbox::ReadFile(desks[0] / "trace.log").find("Stopped on request"),
            std::string::npos);

  ASSERT_TRUE(runs[1].end.has_value()) << runs[1].output;
  EXPECT_NE(runs[1].output.find("Upload naar Korvant voltooid"), std::string::npos)
      << runs[1].output << Sandbox::ReadFile(desks[1] / "trace.log");
  EXPECT_LT(otherTillTook, std::chrono::minutes(2));
  EXPECT_NE(Sandbox::ReadFile(cloud / "Connection.ini").find("till=1"), std::string::npos);
  EXPECT_FALSE(fs::exists(cloud / ".migration.lock"));
}

// Two sessions of one machine (one drives folder, one "C:\Korvant") migrate at once, the second
// started as the first reaches a step of its staging or its upload, over a line slow enough that
// the first still uploads while the second stages: two shops with an installation each, and two
// tills of one shop with the one installation. Each run stages in a folder no live run has and
// ends green: every run that says "Upload naar Korvant voltooid" leaves its own cloud holding
// exactly its own installation, and the staging folders are gone afterwards.
TEST_F(EndToEnd, TwoSessionsOfOneMachineEachStageTheirOwnInstallation) {
  unsetenv("KORVANT_DEBUG_OUTPUT");
  setenv("KORVANT_LOCK_POLL_MS", "200", 1);
  const std::string till = CommaList(store_.Value("KORVANT_STORE_TILLS")).front();
  struct Account {
    std::string user;
    std::string password;
  };
  const Account shopA{store_.User(), store_.Password()};
  const Account shopB{store_.Value("KORVANT_STORE_USER2"), store_.Value("KORVANT_STORE_PASSWORD2")};
  const Account tillOfA{till.substr(0, till.find(':')), till.substr(till.find(':') + 1)};
  const fs::path cloudRoot = store_.CloudInstaller().parent_path().parent_path();
  const auto cloudOf = [&](const Account& account) {
    return cloudRoot / account.user.substr(0, account.user.find('-')) / "Installer";
  };
  // The first asks for the installation at C:\BrindleHollows\Tarvo (after refusing the one at
  // C:\Marquelstan\Software), the second shop for C:\Marquelstan\Software.
  const std::string brindle = "n\nj\n\n\n";
  const std::string marquelstan = "j\n\n\n";
  struct Pair {
    const char* what;
    Account second;
    std::string secondAnswers;
    fs::path secondInstallation;  // below the drive
    // Two shops both complete. Tills of one shop: one puts the installation in the cloud; the
    // other waits for it and ends green on the second run's path (or finds the marker under the
    // lock), never claiming an upload it did not make.
    bool bothVoltooid;
  };
  const Pair pairs[] = {
      {"two shops", shopB, marquelstan, fs::path("Marquelstan") / "Software", true},
      {"two tills of one shop", tillOfA, brindle, fs::path("BrindleHollows") / "Tarvo", false},
  };
  // Where the first run is when the second starts: its data archived, its staging done, its
  // data archive arriving in the cloud.
  const char* cues[] = {"[archive] Compress-Archive of \"C:\\BrindleHollows\\Tarvo\\data\\*\"",
                        "[archive] Compress-Archive of \"C:\\BrindleHollows\\Tarvo\\pdf\\*\"",
                        "/Installer/data.zip."};
  int number = 0;
  for (const Pair& pair : pairs) {
    for (const char* cue : cues) {
      SCOPED_TRACE(std::string(pair.what) + ", the second started at " + cue);
      store_.Clear();
      store_.AddWorkingInstallationSet();
      const fs::path machine = sandbox_.Root() / ("machine-" + std::to_string(++number));
      const fs::path drives = machine / "drives";
      const fs::path second = drives / "C" / "Marquelstan" / "Software";
      fs::create_directories(second / "data");
      fs::create_directories(second / "pdf");
      std::ofstream(second / "Tarvo.exe") << "exe";
      std::ofstream(second / "Connection.ini") << "[Korvant]\r\nklant=Slagerij\r\n[con1]\r\n";
      std::ofstream(second / "data" / "vlees.dat") << std::string(3 << 20, 'v');
      std::ofstream(second / "pdf" / "bon.pdf") << "%PDF slagerij";
      fs::create_directories(drives / "C" / "BrindleHollows");
      fs::copy(sandbox_.Host(kInstallation), drives / "C" / "BrindleHollows" / "Tarvo",
               fs::copy_options::recursive);
      std::ofstream(drives / "C" / "BrindleHollows" / "Tarvo" / "data" / "groot.dat")
          << std::string(12 << 20, 'g');
      // 15 MiB of archive at 4 MB/s: the first run uploads for seconds.
      const testing::Line line(store_, testing::LineShape().Delay(5).Up("4M"));
      const auto start = [&](const std::string& name, const Account& account,
                             const std::string& answers, testing::PipedRun& run) {
        const fs::path desk = machine / name;
        fs::create_directories(desk);
        return std::thread([&, desk, account, answers] {
          run = testing::RunThroughPipes(
              "/bin/sh",
              {"-c",
               "cd \"$0\" && KORVANT_DRIVES=\"$1\" KORVANT_DEBUG_OUTPUT=\"$0/trace.log\" exec "
               "\"$2\"",
               desk.string(), drives.string(), program_},
              account.user + "\n" + account.password + "\n" + answers, std::chrono::minutes(3));
        });
      };
      testing::PipedRun firstRun;
      testing::PipedRun secondRun;
      std::thread first = start("first", shopA, brindle, firstRun);
      bool cued = false;
      for (int i = 0; i < 1200 && !cued; ++i) {
        cued = Sandbox::ReadFile(machine / "first" / "trace.log").find(cue) != std::string::npos;
        if (!cued) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      std::thread other = start("second", pair.second, pair.secondAnswers, secondRun);
      first.join();
      other.join();
      EXPECT_TRUE(cued);

      const struct {
        const char* name;
        const testing::PipedRun& run;
        const Account& account;
        fs::path installation;
      } runs[] = {
          {"first", firstRun, shopA, drives / "C" / "BrindleHollows" / "Tarvo"},
          {"second", secondRun, pair.second, drives / "C" / pair.secondInstallation},
      };
      int voltooid = 0;
      for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(r.run.end.has_value()) << r.run.output;
        const bool done =
            r.run.output.find("[message] Installatie voltooid, Korvant wordt gestart") !=
            std::string::npos;
        EXPECT_TRUE(done) << r.run.output << Sandbox::ReadFile(machine / r.name / "trace.log");
        if (r.run.output.find("Upload naar Korvant voltooid") == std::string::npos) continue;
        ++voltooid;
        const fs::path cloud = cloudOf(r.account);
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(cloud)) {
          names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names, (std::set<std::string>{"Connection.ini", "data.zip", "pdf.zip"}));
        const std::string ini = Sandbox::ReadFile(cloud / "Connection.ini");
        const std::string own = Sandbox::ReadFile(r.installation / "Connection.ini");
        EXPECT_NE(ini.find(own.substr(0, own.find("[con1]"))), std::string::npos) << ini;
        EXPECT_NE(ini.find("remote=1"), std::string::npos) << ini;
        EXPECT_EQ(testing::ZipContents(cloud / "data.zip"),
                  testing::FolderContents(r.installation / "data"));
        EXPECT_EQ(testing::ZipContents(cloud / "pdf.zip"),
                  testing::FolderContents(r.installation / "pdf"));
      }
      EXPECT_EQ(voltooid, pair.bothVoltooid ? 2 : 1);
      // No claim or staging folder outlives its run.
      for (const auto& entry : fs::directory_iterator(drives / "C" / "Korvant")) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.ends_with(".claim")) << name;
        EXPECT_NE(name.rfind(".transfer", 0), 0u) << name;
      }
    }
  }
  unsetenv("KORVANT_LOCK_POLL_MS");
}

// The run's session ends while a setup runs (the line cut, or the store ending its sessions as
// when it restarts): the next step, the store-copy check of the other setup, logs in again and
// the run completes, with one login more than on a sound line.
TEST_F(EndToEnd, ASessionLostWhileASetupRunsIsOpenedAgainAndTheRunCompletes) {
  // The first setup says it runs, then waits (at most a minute) until the session is gone.
  const std::string waitingSetup =
      "#!/bin/sh\n"
      "touch \"$KORVANT_DRIVES/started\"\n"
      "i=0\n"
      "while [ ! -e \"$KORVANT_DRIVES/go\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n" +
      testing::SetupScript(testing::kRemoteAppDetection).substr(std::string("#!/bin/sh\n").size());
  struct Case {
    const char* what;
    std::function<void(const testing::TestStore&, const testing::Line&)> end;
  };
  const Case cases[] = {
      {"line cut", [](const testing::TestStore&, const testing::Line& line) { line.Cut(); }},
      {"store ends its sessions",
       [](const testing::TestStore& store, const testing::Line&) { store.Disconnect(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store_.AddToInstallationSet("Setup-RemoteAppClient.exe", waitingSetup, true);
    store_.AddToCloud("Connection.ini", "[con1]\r\nserver=db\r\n");
    const testing::Line line(store_, testing::LineShape().Delay(5));
    const fs::path desk = sandbox_.Root() / (std::string("desk-") + c.what);
    const fs::path drives = desk / "drives";
    fs::create_directories(drives / "C");
    std::thread ender([&] {
      for (int i = 0; i < 1200 && !fs::exists(drives / "started"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      c.end(store_, line);
      std::ofstream(drives / "go") << "";
    });
    const int loginsBefore = store_.Logins();
    const auto run = testing::RunThroughPipes(
        "/bin/sh",
        {"-c",
         "cd \"$0\" && KORVANT_DRIVES=\"$1\" KORVANT_DEBUG_OUTPUT=\"$0/trace.log\" exec \"$2\"",
         desk.string(), drives.string(), program_},
        store_.User() + "\n" + store_.Password() + "\n", std::chrono::seconds(120));
    ender.join();
    ASSERT_TRUE(run.end.has_value()) << run.output;
    EXPECT_TRUE(fs::exists(drives / "started"));
    EXPECT_EQ(run.end->code, 0);
    EXPECT_NE(run.output.find("[message] Installatie voltooid, Korvant wordt gestart"),
              std::string::npos)
        << run.output << Sandbox::ReadFile(desk / "trace.log");
    EXPECT_TRUE(fs::exists(drives / "C" / "Windows" / "System32" / "vpprint.exe"));
    EXPECT_EQ(store_.Logins() - loginsBefore, 2) << Sandbox::ReadFile(desk / "trace.log");
  }
}

// The window tells the user that the program tries again while no store answers, and keeps
// answering meanwhile; once the attempts are spent, the failure shows with the last reason.
TEST(EndToEndRetry, TheWindowSaysItTriesAgainWhileNoStoreAnswers) {
  Sandbox sandbox;
  sandbox.WriteFile("C:\\placeholder", "");
  setenv("KORVANT_STORE_HOST", "127.0.0.1:1", 1);
  setenv("KORVANT_ATTEMPTS", "2", 1);
  const auto run =
      testing::RunThroughPipes((testing::BuiltProgramsFolder() / "KorvantUploader").string(), {},
                               "acme-kassa1\ngeheim\n\n", std::chrono::seconds(30));
  unsetenv("KORVANT_STORE_HOST");
  unsetenv("KORVANT_ATTEMPTS");
  ASSERT_TRUE(run.end.has_value()) << run.output;
  // The notice under the step's message while the retry waits, then the message alone again.
  const auto notice = run.output.find(
      "[message] Downloaden van installatie\n"
      "[message+] Geen verbinding met Korvant, opnieuw proberen (2 van 2) ...\n"
      "[message] Downloaden van installatie\n");
  ASSERT_NE(notice, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[message+] Download van Korvant installatie mislukt, zie: \n"
                            "[message+]  \"Couldn't connect to server\"\n",
                            notice),
            std::string::npos)
      << run.output;
}

TEST(EndToEndFirstStart, AWorkstationWithoutItsDrivesFolderGetsDriveCAndGoesOnToTheLogin) {
  Sandbox sandbox;
  fs::remove_all(sandbox.Drives());  // a host where the program never ran
  setenv("KORVANT_STORE_HOST", "127.0.0.1:1", 1);
  setenv("KORVANT_ATTEMPTS", "1", 1);  // the store is not what this is about
  const auto run =
      testing::RunThroughPipes((testing::BuiltProgramsFolder() / "KorvantUploader").string(), {},
                               "acme-kassa1\ngeheim\n\n", std::chrono::seconds(20));
  unsetenv("KORVANT_STORE_HOST");
  unsetenv("KORVANT_ATTEMPTS");
  ASSERT_TRUE(run.end.has_value()) << run.output;
  EXPECT_EQ(run.output.find("aanmaken van \"Korvant\" folder mislukt"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("[message] Inloggen op Korvant"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::is_directory(sandbox.Host("C:\\Korvant"))) << run.output;
}

// The hand-off's fresh copy meets the user where the first one was started. No store answers here,
// so a login that reaches the copy ends in the connection failure, and a cancelled one (a copy
// reading nothing) in the same text: what tells them apart is the dialog answered in the copy.
class EndToEndHandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.WriteFile("C:\\placeholder", "");  // the C: drive exists
    setenv("KORVANT_STORE_HOST", "127.0.0.1:1", 1);
    setenv("KORVANT_ATTEMPTS", "1", 1);  // the store is not what this is about
  }
  void TearDown() override {
    unsetenv("KORVANT_STORE_HOST");
    unsetenv("KORVANT_ATTEMPTS");
  }

  Sandbox sandbox_;
  const std::string program_ = (testing::BuiltProgramsFolder() / "KorvantUploader").string();
};

TEST_F(EndToEndHandOff, TheRelaunchedCopyKeepsTheTerminalOfTheOneThatStartedIt) {
  // Started as a shell starts a job: the terminal must stay with the copy until it ends.
  testing::TerminalProgram run(program_, {"INSTALLER", "0"}, testing::TerminalProgram::Start::kJob);
  ASSERT_TRUE(run.WaitFor("Gebruikersnaam:")) << run.Output();
  run.Type("acme-kassa1\r");
  ASSERT_TRUE(run.WaitFor("Wachtwoord:")) << run.Output();
  run.Type("geheim\r");
  ASSERT_TRUE(run.WaitFor("Couldn't connect to server", std::chrono::seconds(20))) << run.Output();
  ASSERT_TRUE(run.WaitFor("Druk op Enter")) << run.Output();
  run.Type("\r");  // closes the failed run's window
  const auto end = run.WaitForEnd(std::chrono::seconds(10));
  ASSERT_TRUE(end.has_value()) << run.Output();
  EXPECT_TRUE(end->exited);
  EXPECT_EQ(end->code, 0);
}

TEST_F(EndToEndHandOff, TheRelaunchedCopyReadsTheScriptThatDrivesTheFirst) {
  const auto run = testing::RunThroughPipes(program_, {"installer", "0"}, "acme-kassa1\ngeheim\n\n",
                                            std::chrono::seconds(20));
  ASSERT_TRUE(run.end.has_value()) << run.output;
  EXPECT_EQ(run.end->code, 0);
  EXPECT_NE(run.output.find("[window] Window"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("[credentials] cancel"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Couldn't connect to server"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[closed]"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace korvant
