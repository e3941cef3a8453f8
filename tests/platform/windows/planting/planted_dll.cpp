// Planted where the loader might look for a DLL: when it is loaded, it leaves the mark
// "<its own path>.loaded". It exports the uxtheme function the bare starter imports.
#include <windows.h>

#include <string>

extern "C" __declspec(dllexport) BOOL WINAPI IsThemeActive() {
  return FALSE;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(instance, path, MAX_PATH);
    const HANDLE mark = ::CreateFileA((std::string(path) + ".loaded").c_str(), GENERIC_WRITE, 0,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark != INVALID_HANDLE_VALUE) ::CloseHandle(mark);
  }
  return TRUE;
}
