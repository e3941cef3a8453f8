// Planted where the program might look for a program: when it runs, it leaves the mark
// "<its own path>.ran" and ends with 0.
#include <windows.h>

#include <string>

int main() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  const HANDLE mark = ::CreateFileA((std::string(path) + ".ran").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (mark != INVALID_HANDLE_VALUE) ::CloseHandle(mark);
  return 0;
}
