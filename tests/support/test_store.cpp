/*
 * Reads the store.env of a running store into a map and turns its values into folder operations,
 * shell commands and environment variables for one test. Construction loads the file, claims the
 * state folder, sets the variables and empties the folders; destruction empties them again and
 * gives the claim back last. Everything else looks its paths up through Value, so it depends on
 * the keys in that file.
 */
#include "support/test_store.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "support/host.h"
#include "support/sandbox.h"

namespace korvant::testing {

namespace fs = std::filesystem;

namespace {

// The id of the resource of `type` CTest handed this test (CTEST_RESOURCE_GROUP_<n> names the
// types of group n, CTEST_RESOURCE_GROUP_<n>_<TYPE> reads "id:<id>,slots:<n>"), or "".
std::string HandedOutResource(const std::string& type) {
  const char* count = getenv("CTEST_RESOURCE_GROUP_COUNT");
  // Without a count from CTest there are no groups, so the loop is skipped and the result is "".
  const int groups = count != nullptr ? atoi(count) : 0;
  std::string upper = type;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  for (int group = 0; group < groups; ++group) {
    const std::string name = "CTEST_RESOURCE_GROUP_" + std::to_string(group) + "_" + upper;
    const char* value = getenv(name.c_str());
    if (value == nullptr) continue;
    const std::string text = value;
    if (text.rfind("id:", 0) != 0) continue;
    // In "id:2,slots:1" the comma is at 4, so one character from position 3 is taken: "2". Without
    // a comma the rest of the text is the id.
    return text.substr(3, text.find(',') - 3);
  }
  return "";
}

// A file named by KORVANT_TEST_STORE_ENV wins. Otherwise no id and id "0" both mean the folder
// "store", while id "2" means "store-2", next to the folder of the built programs.
fs::path StoreEnvironmentFile() {
  if (const char* file = getenv("KORVANT_TEST_STORE_ENV")) return file;
  const std::string id = HandedOutResource("stores");
  const std::string folder = id.empty() || id == "0" ? "store" : "store-" + id;
  return BuiltProgramsFolder().parent_path() / folder / "store.env";
}

// A store holds one test's state at a time: its claim is a file lock, taken by the first TestStore
// of a process and given back by its last, so tests that were not handed a store of their own
// (a plain `ctest -j`) take turns instead of emptying each other's folders.
class StoreClaims {
 public:
  void Take(const std::string& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    Claim& claim = claims_[state];
    // Only the step from 0 to 1 takes the file lock; later users in this process just count. The
    // mutex stays held meanwhile, so no other thread can count itself in before the lock is there.
    if (claim.users++ == 0) {
      try {
        claim.lock =
            std::make_unique<HeldLinuxFileLock>(state + "/claim", std::chrono::minutes(20));
      } catch (...) {
        // Back to no users, so the next Take tries for the lock again instead of counting on one
        // that was never obtained.
        claim.users = 0;
        throw;
      }
    }
  }
  // Each call must match an earlier Take of the same state that succeeded. The entry stays in the
  // map without a lock, ready for the next Take.
  void Give(const std::string& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    Claim& claim = claims_[state];
    if (--claim.users == 0) claim.lock.reset();
  }

 private:
  struct Claim {
    int users = 0;
    std::unique_ptr<HeldLinuxFileLock> lock;
  };
  std::mutex mutex_;
  std::map<std::string, Claim> claims_;
};

StoreClaims& Claims() {
  static StoreClaims claims;
  return claims;
}

}  // namespace

TestStore::TestStore() {
  std::ifstream in(StoreEnvironmentFile());
  if (!in) throw std::runtime_error("no store.env: is the store fixture running?");
  std::string line;
  while (std::getline(in, line)) {
    const auto equals = line.find('=');
    // Splits at the first '=', so a value may contain more of them. Lines without one are skipped,
    // and a repeated key keeps its last value.
    if (equals != std::string::npos) values_[line.substr(0, equals)] = line.substr(equals + 1);
  }
  // The claim comes before Clear, which would otherwise empty the folders under another process's
  // running test.
  Claims().Take(Value("KORVANT_STORE_STATE"));
  SetEnvironment("KORVANT_STORE_HOST", Value("KORVANT_STORE_HOST"));
  SetEnvironment("KORVANT_STORE_HOSTKEY_SHA256", Value("KORVANT_STORE_HOSTKEY_SHA256"));
  Clear();
}

TestStore::~TestStore() {
  // Emptied while the claim is still held: after Give, another process may already be filling
  // these folders.
  Clear();
  UnsetEnvironment("KORVANT_STORE_HOST");
  UnsetEnvironment("KORVANT_STORE_HOSTKEY_SHA256");
  Claims().Give(Value("KORVANT_STORE_STATE"));
}

// Throws on a missing key, so no path or shell command is built from an empty value.
std::string TestStore::Value(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) throw std::runtime_error("store.env lacks " + key);
  return it->second;
}

fs::path TestStore::InstallationSet() const {
  return LinuxPath(Value("KORVANT_STORE_INSTALLATION"));
}

fs::path TestStore::Cloud() const {
  return LinuxPath(Value("KORVANT_STORE_CLOUD"));
}

fs::path TestStore::CloudInstaller() const {
  return Cloud() / Prefix() / "Installer";
}

void TestStore::Clear() const {
  EmptyLinuxFolder(Value("KORVANT_STORE_INSTALLATION"));
  EmptyLinuxFolder(Value("KORVANT_STORE_CLOUD"));
}

void TestStore::AddToInstallationSet(const std::string& name, const std::string& content,
                                     bool executable) const {
  PutLinuxFile(Value("KORVANT_STORE_INSTALLATION") + "/" + name, content, executable ? 0755 : 0644);
}

fs::path TestStore::MakeCloudInstaller() const {
  // The helper gets the path as store.env writes it; the caller gets the same folder as LinuxPath
  // translates it for this host.
  MakeOpenLinuxFolder(Value("KORVANT_STORE_CLOUD") + "/" + Prefix() + "/Installer");
  return CloudInstaller();
}

void TestStore::AddLinkToInstallationSet(const std::string& name, const std::string& target) const {
  const std::string command =
      "ln -s '" + target + "' '" + Value("KORVANT_STORE_INSTALLATION") + "/" + name + "'";
  if (RunLinuxShell(command) != 0) throw std::runtime_error("cannot link " + name);
}

// The script creates the detection file's folder first, since the redirection cannot. The path
// stands in double quotes because it may hold spaces and parentheses, as kRemoteAppDetection does,
// while $KORVANT_DRIVES must still expand when the script runs.
std::string SetupScript(const std::string& detectionFile, int exitCode) {
  return "#!/bin/sh\nmkdir -p \"$(dirname \"$KORVANT_DRIVES/" + detectionFile + "\")\"\n" +
         "echo \"$*\" > \"$KORVANT_DRIVES/" + detectionFile + "\"\nexit " +
         std::to_string(exitCode) + "\n";
}

void TestStore::AddWorkingInstallationSet() const {
  AddToInstallationSet("Tarvo.lnk", "shortcut");
  AddToInstallationSet("Tarvo.connect", "[connection]\r\n");
  AddToInstallationSet("Setup-RemoteAppClient.exe", SetupScript(kRemoteAppDetection));
  AddToInstallationSet("Setup-VirtualPrinter-Client.exe", SetupScript(kPrinterDetection));
}

void TestStore::AddToCloud(const std::string& name, const std::string& content) const {
  const fs::path path = CloudInstaller() / name;
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the content is written before the
  // owner changes.
  std::ofstream(path, std::ios::binary) << content;
  // The account must be able to replace what it finds there, as with its own uploads.
  std::string owned = Value("KORVANT_STORE_CLOUD");
  std::string chown = "chown '" + User() + "'";
  // Hands over each level below the cloud folder, not just the file. With prefix "P" and name
  // "a/b.txt" these are P, P/Installer, P/Installer/a and P/Installer/a/b.txt.
  for (const fs::path& part : fs::path(Prefix()) / "Installer" / name) {
    owned += "/" + part.generic_string();
    chown += " '" + owned + "'";
  }
  if (RunLinuxShell(chown) != 0) throw std::runtime_error("cannot hand over " + owned);
}

void TestStore::Disconnect() const {
  const std::string command =
      "'" + Value("KORVANT_STORE_SCRIPT") + "' disconnect '" + Value("KORVANT_STORE_STATE") + "'";
  if (RunLinuxShell(command) != 0) throw std::runtime_error("cannot cut the store's connections");
}

int TestStore::Logins() const {
  std::ifstream log(LinuxPath(Value("KORVANT_STORE_STATE") + "/sshd.log"));
  if (!log) throw std::runtime_error("the store's log cannot be read");
  int logins = 0;
  // Counts from the start of the log on each call, so a caller takes the number before and after a
  // run.
  for (std::string line; std::getline(log, line);) {
    if (line.find("Accepted password") != std::string::npos) ++logins;
  }
  return logins;
}

WrongHostKey::WrongHostKey() {
  const char* pinned = getenv("KORVANT_STORE_HOSTKEY_SHA256");
  previous_ = pinned != nullptr ? pinned : "";
  // A well-formed fingerprint of no key the store has.
  SetEnvironment("KORVANT_STORE_HOSTKEY_SHA256", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
}

// This scope must end before that of the TestStore, whose destructor unsets the variable; ending
// later would set it again.
WrongHostKey::~WrongHostKey() {
  SetEnvironment("KORVANT_STORE_HOSTKEY_SHA256", previous_);
}

// Lasts until the TestStore is destroyed. The folder methods keep working, as they use the values
// read from store.env and not this variable.
void TestStore::MakeUnreachable() const {
  // Port 1 on loopback: nothing listens there, so every connection is refused at once.
  SetEnvironment("KORVANT_STORE_HOST", "127.0.0.1:1");
}

}  // namespace korvant::testing
