/*
 * Takes the peak from getrusage, whose ru_maxrss Linux already gives in KiB.
 */
#include <sys/resource.h>

#include "peak_memory.h"

namespace korvant::bench {

long PeakMemoryKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace korvant::bench
