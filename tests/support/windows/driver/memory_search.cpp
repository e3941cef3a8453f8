/*
 * Walks another process's address space region by region and looks for a user name and for short
 * pieces of a password. Each readable region is copied over in chunks, and one lambda searches
 * every copy and gathers hits in the findings and a set. A process that cannot be opened gives
 * empty findings with bytesRead 0, so that count tells "nothing found" from "nothing read".
 */
#include "memory_search.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace korvant::driver {
namespace {

constexpr std::size_t kChunk = 8u << 20;

bool Readable(const MEMORY_BASIC_INFORMATION& region) {
  if (region.State != MEM_COMMIT) return false;
  if ((region.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0) return false;
  return region.Protect != 0;
}

}  // namespace

MemoryFindings SearchProcessMemory(DWORD processId, const std::string& user,
                                   const std::string& password, std::size_t shortest) {
  MemoryFindings findings;
  const HANDLE process =
      ::OpenProcess(PROCESS_VM_READ | PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, processId);
  if (!process) return findings;
  // Read once the program waits for the user again: its run has returned to the window.
  ::WaitForInputIdle(process, 10000);
  // Every longer part of the password holds one of these.
  std::vector<std::string> parts;
  // With "abcdef" and shortest 4 the parts are "abcd", "bcde" and "cdef"; a password shorter than
  // `shortest` yields none.
  for (std::size_t start = 0; start + shortest <= password.size(); ++start) {
    parts.push_back(password.substr(start, shortest));
  }
  std::set<std::string> found;
  // Chunks overlap by the longest text looked for, so nothing is missed at their seams.
  const std::size_t overlap = std::max(user.size(), password.size());
  std::vector<char> buffer;
  const auto search = [&](std::string_view bytes) {
    if (bytes.find(user) != std::string_view::npos) findings.holdsUser = true;
    for (const std::string& part : parts) {
      if (bytes.find(part) != std::string_view::npos) found.insert(part);
    }
  };
  MEMORY_BASIC_INFORMATION region{};
  // The query fails past the last user address, which ends the walk.
  for (auto* at = static_cast<char*>(nullptr);
       ::VirtualQueryEx(process, at, &region, sizeof region) == sizeof region;
       at = static_cast<char*>(region.BaseAddress) + region.RegionSize) {
    if (!Readable(region)) continue;
    const auto* base = static_cast<const char*>(region.BaseAddress);
    for (std::size_t offset = 0; offset < region.RegionSize;) {
      const std::size_t length = std::min(kChunk, region.RegionSize - offset);
      buffer.resize(length);
      SIZE_T read = 0;
      // A region may be freed or reprotected since the query; its remainder is skipped and the
      // walk goes on.
      if (!::ReadProcessMemory(process, base + offset, buffer.data(), length, &read) || read == 0) {
        break;
      }
      findings.bytesRead += read;
      search(std::string_view(buffer.data(), read));
      if (offset + length >= region.RegionSize || length <= overlap) break;
      offset += length - overlap;
    }
  }
  ::CloseHandle(process);
  // The set leaves each part once, in sorted order, however often it was seen.
  findings.passwordParts.assign(found.begin(), found.end());
  return findings;
}

}  // namespace korvant::driver
