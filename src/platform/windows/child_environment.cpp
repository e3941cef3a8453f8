/*
 * Builds the wide-character environment block for a child process: this process's variables, with
 * the given ones added or replacing those of the same name. The given names and values are widened
 * from the ANSI code page, merged with the inherited entries, sorted by name and joined with a NUL
 * after each.
 */
#include "platform/windows/child_environment.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string_view>
#include <vector>

namespace korvant::platform {
namespace {

std::wstring FromAnsi(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // This call only measures; the next one fills a string of exactly that length.
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
  return wide;
}

// The name of an entry; the drives' current folders ("=C:=C:\...") keep their leading "=".
std::wstring_view NameOf(std::wstring_view entry) {
  return entry.substr(0, entry.find(L'=', 1));
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool NameBefore(const std::wstring& a, const std::wstring& b) {
  const std::wstring_view left = NameOf(a);
  const std::wstring_view right = NameOf(b);
  return ::CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                static_cast<int>(right.size()), TRUE) == CSTR_LESS_THAN;
}

}  // namespace

std::wstring ChildEnvironmentBlock(const ChildVariables& variables) {
  std::vector<std::wstring> added;
  for (const auto& variable : variables) {
    added.push_back(FromAnsi(variable.name) + L"=" + FromAnsi(variable.value));
  }
  std::vector<std::wstring> entries;
  if (wchar_t* const ours = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = ours; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring_view name = NameOf(entry);
      // Case is ignored, so a given "Path" drops an inherited "PATH".
      const bool replaced = std::any_of(added.begin(), added.end(), [&](const std::wstring& a) {
        return SameName(NameOf(a), name);
      });
      if (!replaced) entries.emplace_back(entry);
    }
    ::FreeEnvironmentStringsW(ours);
  }
  entries.insert(entries.end(), added.begin(), added.end());
  // Windows expects the block sorted by name without regard to case; entries with equal names keep
  // their order.
  std::stable_sort(entries.begin(), entries.end(), NameBefore);
  std::wstring block;
  for (const auto& entry : entries) {
    block += entry;
    block.push_back(L'\0');
  }
  // An empty environment still ends in two NULs.
  if (entries.empty()) block.push_back(L'\0');
  // The second NUL that ends a filled block is the string's own terminator, which size() does not
  // count, so a copy of just size() characters would lose it.
  return block;
}

}  // namespace korvant::platform
