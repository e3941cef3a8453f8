#include "desk_session.h"

#include <windows.h>

#include <algorithm>
#include <fstream>

#include "support/sandbox.h"

namespace korvant::testing {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& argument) {
  return '"' + argument + '"';
}

std::string Driver() {
  return (BuiltProgramsFolder() / "korvant_window_driver.exe").string();
}

// The machine's classes: Wine's shell looks a document's type up there.
void SetClassesValue(const std::string& key, const std::string& value) {
  ::RegSetKeyValueA(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value.c_str(),
                    static_cast<DWORD>(value.size() + 1));
}

// Pictures are taken on a desktop of their own, which Wine shows as one window of the screen's
// size with the windows inside drawn whole, frames and captions too: the X server of the tests has
// no window manager to draw them.
constexpr char kPictureDesktop[] = "KorvantPictures";

void UsePictureDesktop(STARTUPINFOA& startup) {
  const std::string size = "1024x768";
  ::RegSetKeyValueA(HKEY_CURRENT_USER, R"(Software\Wine\Explorer\Desktops)", kPictureDesktop,
                    REG_SZ, size.c_str(), static_cast<DWORD>(size.size() + 1));
  startup.lpDesktop = const_cast<char*>(kPictureDesktop);
}

}  // namespace

std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> RunAtTheDesk(const std::vector<std::string>& orders,
                                      const std::vector<std::string>& programArguments,
                                      const fs::path& record) {
  std::string line = Quoted(Driver()) + " --record " + Quoted(record.string());
  for (const std::string& order : orders) line += ' ' + Quoted(order);
  line += " -- " + Quoted((BuiltProgramsFolder() / "KorvantUploader.exe").string());
  for (const std::string& argument : programArguments) line += ' ' + Quoted(argument);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (std::find(orders.begin(), orders.end(), "--shots") != orders.end()) {
    UsePictureDesktop(startup);
  }
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return {"cannot start the driver"};
  }
  // The driver ends itself at its own time limit; this only guards against a driver that hangs.
  if (::WaitForSingleObject(process.hProcess, 300'000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 3);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return Lines(record);
}

ConnectionFileRecorder::ConnectionFileRecorder(const fs::path& record) {
  SetClassesValue(".connect", "KorvantTest.Connection");
  SetClassesValue("KorvantTest.Connection\\shell\\open\\command",
                  Quoted(Driver()) + " --opened " + Quoted(record.string()) + " \"%1\"");
}

ConnectionFileRecorder::~ConnectionFileRecorder() {
  ::RegDeleteTreeA(HKEY_CLASSES_ROOT, "KorvantTest.Connection");
  ::RegDeleteTreeA(HKEY_CLASSES_ROOT, ".connect");
}

}  // namespace korvant::testing
