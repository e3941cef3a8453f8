// What somebody leaves in the program's own folder (a Downloads folder) or in the current folder:
// a Powershell.exe and a uxtheme.dll, each leaving a mark when run or loaded. First what Wine does
// with them for a program that starts PowerShell by its bare name and imports uxtheme plainly, as
// the uploader did; then the uploader, which runs and loads neither.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "resource_ids.h"
#include "scratch_folder.h"

namespace korvant {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

constexpr DWORD kPatienceMs = 60000;

std::string Built(const char* name) {
  return testing::OwnFolder() + "\\" + name;
}

void Plant(const std::string& folder) {
  fs::create_directories(folder);
  fs::copy_file(Built("korvant_planted_program.exe"), folder + "\\Powershell.exe",
                fs::copy_options::overwrite_existing);
  fs::copy_file(Built("korvant_planted_dll.dll"), folder + "\\uxtheme.dll",
                fs::copy_options::overwrite_existing);
}

struct Marks {
  bool powershellRan = false;
  bool uxthemeLoaded = false;
};

Marks MarksIn(const std::string& folder) {
  return {fs::exists(folder + "\\Powershell.exe.ran"), fs::exists(folder + "\\uxtheme.dll.loaded")};
}

// The started programs go without the test build's PowerShell stand-in: they look for PowerShell
// as the shipped program does.
class WithoutPowerShellStandIn {
 public:
  WithoutPowerShellStandIn() {
    char value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableA("KORVANT_POWERSHELL", value, sizeof value);
    if (length > 0 && length < sizeof value) saved_ = value;
    ::SetEnvironmentVariableA("KORVANT_POWERSHELL", nullptr);
  }
  ~WithoutPowerShellStandIn() {
    if (!saved_.empty()) ::SetEnvironmentVariableA("KORVANT_POWERSHELL", saved_.c_str());
  }
  WithoutPowerShellStandIn(const WithoutPowerShellStandIn&) = delete;
  WithoutPowerShellStandIn& operator=(const WithoutPowerShellStandIn&) = delete;

 private:
  std::string saved_;
};

// Wine keeps to its own uxtheme whatever lies where: it loads its builtin DLL before any file of
// that name. Told (for the programs of these tests only) to prefer a DLL file, it searches for one
// as Windows does, the program's folder first, so a planted uxtheme.dll shows what Windows' loader
// would take. Windows itself reads nothing of this key.
class WineLoadsUxthemeFilesFor {
 public:
  explicit WineLoadsUxthemeFilesFor(std::vector<std::string> programs)
      : programs_(std::move(programs)) {
    for (const std::string& program : programs_) {
      HKEY key = nullptr;
      if (::RegCreateKeyExA(HKEY_CURRENT_USER, Key(program).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &key, nullptr) != ERROR_SUCCESS) {
        continue;
      }
      const char order[] = "native,builtin";
      ::RegSetValueExA(key, "uxtheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(order),
                       sizeof order);
      ::RegCloseKey(key);
    }
  }
  ~WineLoadsUxthemeFilesFor() {
    for (const std::string& program : programs_) {
      ::RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Wine\\AppDefaults\\" + program).c_str());
    }
  }
  WineLoadsUxthemeFilesFor(const WineLoadsUxthemeFilesFor&) = delete;
  WineLoadsUxthemeFilesFor& operator=(const WineLoadsUxthemeFilesFor&) = delete;

 private:
  static std::string Key(const std::string& program) {
    return "Software\\Wine\\AppDefaults\\" + program + "\\DllOverrides";
  }
  std::vector<std::string> programs_;
};

// C:\Korvant out of the way for one run, so that the uploader makes it through PowerShell; put
// back afterwards.
class KorvantFolderAside {
 public:
  KorvantFolderAside() {
    if (fs::exists(kFolder)) {
      aside_ = std::string(kFolder) + "-aside-" + std::to_string(::GetCurrentProcessId());
      fs::rename(kFolder, aside_);
    }
  }
  ~KorvantFolderAside() {
    std::error_code ignored;
    fs::remove_all(kFolder, ignored);
    if (!aside_.empty()) fs::rename(aside_, kFolder, ignored);
  }
  KorvantFolderAside(const KorvantFolderAside&) = delete;
  KorvantFolderAside& operator=(const KorvantFolderAside&) = delete;

 private:
  static constexpr const char* kFolder = "C:\\Korvant";
  std::string aside_;
};

struct Started {
  PROCESS_INFORMATION process{};
  bool ok = false;
};

Started Start(const std::string& program, const std::string& current) {
  Started started;
  std::string line = "\"" + program + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  started.ok = ::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                current.c_str(), &startup, &started.process) != FALSE;
  if (started.ok) ::CloseHandle(started.process.hThread);
  return started;
}

void End(Started& started) {
  if (!started.ok) return;
  if (::WaitForSingleObject(started.process.hProcess, 0) != WAIT_OBJECT_0) {
    ::TerminateProcess(started.process.hProcess, 1);
    ::WaitForSingleObject(started.process.hProcess, kPatienceMs);
  }
  ::CloseHandle(started.process.hProcess);
  started.ok = false;
}

// The uploader has passed its PowerShell step: it asks for the login, or it tells that the
// "Korvant" folder could not be made.
struct PastPowerShell {
  DWORD processId = 0;
  bool seen = false;
};

BOOL CALLBACK LookAtWindow(HWND window, LPARAM data) {
  auto* past = reinterpret_cast<PastPowerShell*>(data);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner != past->processId) return TRUE;
  if (::GetDlgItem(window, IDC_USERNAME) != nullptr) past->seen = true;
  if (const HWND message = ::GetDlgItem(window, IDC_MESSAGE)) {
    char text[512] = {};
    ::GetWindowTextA(message, text, sizeof text);
    if (std::string(text).find("Kan installatie niet voorbereiden") != std::string::npos) {
      past->seen = true;
    }
  }
  return past->seen ? FALSE : TRUE;
}

bool WaitPastPowerShell(const Started& started) {
  PastPowerShell past{started.process.dwProcessId};
  for (DWORD waited = 0; waited < kPatienceMs; waited += 100) {
    ::EnumWindows(LookAtWindow, reinterpret_cast<LPARAM>(&past));
    if (past.seen) return true;
    if (::WaitForSingleObject(started.process.hProcess, 100) == WAIT_OBJECT_0) return false;
  }
  return false;
}

struct Place {
  const char* name;
  bool besideTheProgram;  // else in the current folder
};

constexpr std::array kPlaces = {Place{"beside the program", true},
                                Place{"in the current folder", false}};

TEST(Planting, AProgramThatLooksWhereWindowsLooksRunsAndLoadsWhatLiesThere) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.name);
    const ScratchFolder scratch;
    const std::string downloads = scratch.At("Downloads");
    const std::string current = scratch.At("Huidig");
    fs::create_directories(downloads);
    fs::create_directories(current);
    const std::string planted = place.besideTheProgram ? downloads : current;
    Plant(planted);
    const std::string program = downloads + "\\korvant_bare_starter.exe";
    fs::copy_file(Built("korvant_bare_starter.exe"), program);

    const WithoutPowerShellStandIn standIn;
    const WineLoadsUxthemeFilesFor files({"korvant_bare_starter.exe"});
    Started started = Start(program, current);
    ASSERT_TRUE(started.ok) << ::GetLastError();
    EXPECT_EQ(::WaitForSingleObject(started.process.hProcess, kPatienceMs), WAIT_OBJECT_0);
    End(started);

    const Marks marks = MarksIn(planted);
    // Windows' program search takes the program's folder and the current folder before the
    // system folder, and so does Wine's.
    EXPECT_TRUE(marks.powershellRan);
    // Windows' DLL search takes a DLL that is no known DLL from the program's folder before the
    // system folder, from the current folder only after it.
    EXPECT_EQ(marks.uxthemeLoaded, place.besideTheProgram);
    std::cout << "  planted " << place.name << ": Powershell.exe "
              << (marks.powershellRan ? "ran" : "did not run") << ", uxtheme.dll "
              << (marks.uxthemeLoaded ? "was loaded" : "was not loaded") << "\n";
  }
}

TEST(Planting, TheUploaderRunsAndLoadsNothingFromItsFolderOrTheCurrentFolder) {
  const ScratchFolder scratch;
  const std::string downloads = scratch.At("Downloads");
  const std::string current = scratch.At("Huidig");
  Plant(downloads);
  Plant(current);
  const std::string program = downloads + "\\KorvantUploader.exe";
  fs::copy_file(Built("KorvantUploader.exe"), program);

  const KorvantFolderAside aside;
  // Here Wine cannot show what Windows' loader would do with the planted DLL: told to prefer DLL
  // files, Wine's own user32 loads uxtheme for its theming through a search that starts in the
  // program's folder and ignores SetDefaultDllDirectories (the program's own late import of it
  // searches the system folder only, as Wine's loader trace shows). So the program runs with
  // Wine's default, its builtin uxtheme, and this shows that the program loads no other.
  const WithoutPowerShellStandIn standIn;
  Started started = Start(program, current);
  ASSERT_TRUE(started.ok) << ::GetLastError();
  // Past its first PowerShell command, which makes C:\Korvant, and its windows are up.
  EXPECT_TRUE(WaitPastPowerShell(started));
  End(started);

  for (const std::string& folder : {downloads, current}) {
    SCOPED_TRACE(folder);
    const Marks marks = MarksIn(folder);
    EXPECT_FALSE(marks.powershellRan);
    EXPECT_FALSE(marks.uxthemeLoaded);
  }
}

}  // namespace
}  // namespace korvant
