#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include "peak_memory.h"

namespace korvant::bench {

long PeakMemoryKib() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

}  // namespace korvant::bench
