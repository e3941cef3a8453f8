#pragma once

namespace korvant::bench {

// The most memory the process has held at once so far, in KiB (resident set / working set).
long PeakMemoryKib();

}  // namespace korvant::bench
