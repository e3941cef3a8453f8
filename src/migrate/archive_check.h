#pragma once

#include <string>
#include <vector>

#include "platform/folder_archive.h"

namespace korvant {

// Why an archive does not hold exactly the entries a folder's walk expects: the first difference
// met, in words for the trace; empty when every file is there under its name with its size and
// every folder is there. Names compare byte for byte; "\" separates like "/" (Windows PowerShell
// 5.1 writes it), and a folder counts as there when an entry names it or lies below it.
std::string ArchiveDifference(const std::vector<platform::ArchiveEntry>& expected,
                              const std::vector<platform::ArchiveEntry>& found);

}  // namespace korvant
