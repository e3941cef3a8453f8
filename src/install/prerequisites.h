#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/held_file.h"
#include "platform/user_interface.h"

namespace korvant {

// One client the cloud connection needs: installed when its detection file exists, otherwise
// installed by running its setup silently.
struct Prerequisite {
  std::string_view detectionFile;
  std::string_view setup;
  std::string_view failureText;
};

// In the order they are handled.
inline constexpr std::array<Prerequisite, 2> PrerequisiteTable = {{
    {"C:\\Program Files (x86)\\Connection Client\\RemoteApp\\RemoteAppClient.exe",
     "C:\\Korvant\\Setup-RemoteAppClient.exe",
     "Installatie van \"Setup-RemoteAppClient.exe\" mislukt"},
    {"C:\\Windows\\System32\\vpprint.exe", "C:\\Korvant\\Setup-VirtualPrinter-Client.exe",
     "Installatie van \"Setup-VirtualPrinter-Client.exe\" mislukt"},
}};

inline constexpr std::string_view kSetupArguments = " /VERYSILENT /ALLUSERS";

// Makes sure the installation set's file `name` in "C:\Korvant" is the store's of this run and
// holds it (see transfer/steps/store_copy.h): 0 with `held` holding it; 78 when the store's set has
// no such file; another code, with `errorText`, when it could not be made sure of.
using StoreCopyCheck =
    std::function<int(std::string_view name, platform::HeldFile& held, std::string& errorText)>;

// Why a setup did not run to success, beyond its result: the text of the start's Windows error or
// of the failed check against the store; empty when the setup ran.
struct SetupFailure {
  std::string text;
};

// Installs every missing client, in order, stopping at the first setup that fails; the failure is
// reported in the progress window. True on success.
bool InstallPrerequisites(platform::UserInterface& ui, const StoreCopyCheck& storeCopy);

// Runs one setup silently and waits for it: its exit code, -4 when it could not be started, or 0
// when the setup file is missing or the store's set has none (after telling the user). The setup
// runs only as the store's copy, held from the check until it has ended; a setup that could not be
// made sure of does not run, and its result is the check's code. `failure` receives the text for
// the report.
std::int32_t RunPrerequisiteSetup(platform::UserInterface& ui, std::string_view setupPath,
                                  const StoreCopyCheck& storeCopy, SetupFailure* failure = nullptr);

}  // namespace korvant
