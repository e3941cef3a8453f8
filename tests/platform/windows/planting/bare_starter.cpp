// A program as the uploader was before it kept to the system folder: uxtheme as a plain import,
// and PowerShell started by its bare name, which Windows looks for in the program's folder and the
// current folder first. Ends with the started program's exit code, or 99 when none started.
#include <windows.h>
// The theme declarations build on windows.h.
#include <uxtheme.h>

int main() {
  ::IsThemeActive();
  char line[] = "Powershell -NoProfile -Command exit";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return 99;
  }
  ::WaitForSingleObject(process.hProcess, 30000);
  DWORD code = 99;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
