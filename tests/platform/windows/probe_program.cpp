// A tiny program that the process tests start: it writes its arguments, one per line, to the
// file named by KORVANT_PROBE_OUT, waits the milliseconds given after "--sleep", and exits with the
// 32-bit code of its first argument (negative ones too).
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (const char* out = std::getenv("KORVANT_PROBE_OUT")) {
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    for (int i = 1; i < argc; ++i) file << argv[i] << '\n';
  }
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--sleep") ::Sleep(static_cast<DWORD>(std::atoi(argv[i + 1])));
  }
  const long long code = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : 0;
  ::ExitProcess(static_cast<UINT>(code));
}
