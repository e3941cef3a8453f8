/*
 * Puts a prefix before the text for the debugger output, and drops the text when nobody listens.
 */
#include "transfer/client/curl_trace.h"

#include <string>

#include "platform/debug_output.h"

namespace korvant {

bool CurlTraceListening() {
  return platform::DebugOutputListening();
}

void CurlTrace(std::string_view text) {
  if (!CurlTraceListening()) return;
  std::string line;
  // 10 is the length of "[libcurl] ".
  line.reserve(10 + text.size());
  line.append("[libcurl] ").append(text);
  platform::WriteDebugOutput(line);
}

}  // namespace korvant
