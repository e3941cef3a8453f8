/*
 * Runs a Python SFTP server as a child process for the lifetime of one object and points the
 * program at it through environment variables. The constructor saves the old values, forks, waits
 * for the settings file the server writes and copies its lines into the environment. The
 * destructor stops the server, puts the values back and deletes the folder.
 */
#include "other_store.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/host.h"

namespace korvant::testing {
namespace fs = std::filesystem;

namespace {

std::string EnvironmentOrEmpty(const char* name) {
  const char* value = getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// An unset variable was saved as an empty string, so an empty value means unset here.
void Restore(const char* name, const std::string& value) {
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
}

}  // namespace

OtherStore::OtherStore(const Shape& shape)
    : root_(MakeTemporaryFolder()),
      previousHost_(EnvironmentOrEmpty("KORVANT_STORE_HOST")),
      previousKey_(EnvironmentOrEmpty("KORVANT_STORE_HOSTKEY_SHA256")) {
  fs::create_directories(InstallationSet());
  fs::create_directories(root_ / "C:" / "Installaties");
  // Lies beside the root, not in it, so the settings file does not show up in the served folder.
  const fs::path env = root_.parent_path() / (root_.filename().string() + ".env");
  const char* longNames = shape.longNames == LongNames::kBare  ? "bare"
                          : shape.longNames == LongNames::kIso ? "iso"
                                                               : "ls";
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const std::string account = std::string(kUser) + ":" + kPassword;
    // execv reads up to the first null pointer, so without noOverwrite the list ends one place
    // earlier. Only a failed execv reaches _exit, which skips the exit handlers copied from the
    // parent.
    const char* arguments[] = {"/usr/bin/python3",
                               "-W",
                               "ignore",
                               KORVANT_OTHER_STORE,
                               "--root",
                               root_.c_str(),
                               "--account",
                               account.c_str(),
                               "--env",
                               env.c_str(),
                               "--long-names",
                               longNames,
                               shape.noOverwrite ? "--no-overwrite" : nullptr,
                               nullptr};
    ::execv(arguments[0], const_cast<char* const*>(arguments));
    ::_exit(127);
  }
  // It writes its settings once it listens; no wait without end.
  for (int i = 0; i < 300 && !fs::exists(env); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream in(env);
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    setenv(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str(), 1);
  }
  fs::remove(env);
  // An unchanged host stands for a failed start, so the server has to announce one that differs
  // from the previous value.
  if (EnvironmentOrEmpty("KORVANT_STORE_HOST") == previousHost_) {
    throw std::runtime_error("the other store did not start (python3-asyncssh missing?)");
  }
}

OtherStore::~OtherStore() {
  // Waiting for the child makes sure that the server has ended before its folder is removed.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Restore("KORVANT_STORE_HOST", previousHost_);
  Restore("KORVANT_STORE_HOSTKEY_SHA256", previousKey_);
  std::error_code error;
  fs::remove_all(root_, error);
}

fs::path OtherStore::InstallationSet() const {
  return root_ / "C:" / "SFTP" / "Installation";
}

// The constructor creates this path only as far as "Installaties"; the caller makes the rest.
fs::path OtherStore::CloudInstaller() const {
  return root_ / "C:" / "Installaties" / "winkel" / "Installer";
}

}  // namespace korvant::testing
