#include "migrate/folder_copy.h"

#include <string>

#include "migrate/archive_check.h"
#include "migrate/archive_commands.h"
#include "migrate/shell_copy.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/folder_archive.h"
#include "platform/process.h"
#include "platform/shell_file_copy.h"
#include "platform/windows_errors.h"
#include "shared/fixed_text.h"
#include "shared/windows1252.h"

namespace korvant {

namespace {

std::string_view ParentFolder(std::string_view path) {
  const auto separator = path.find_last_of('\\');
  if (separator == std::string_view::npos) return {};
  // "C:\X" has the parent "C:\", whose separator belongs to it.
  if (separator == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, separator);
}

// A name beside the destination that holds no file: the archive is made there, never in the
// user's installation, and it can meet no file of anyone else.
std::string UnusedArchiveName(std::string_view destination) {
  const std::string stem = std::string(destination) + ".partial";
  std::string name = stem + ".zip";
  for (int n = 2; platform::PathExists(name); ++n) name = stem + "-" + std::to_string(n) + ".zip";
  return name;
}

void Trace(const std::string& text) {
  if (platform::DebugOutputListening()) platform::WriteDebugOutput("[archive] " + text);
}

std::string Quoted(std::string_view path) {
  return std::string("\"").append(path).append("\"");
}

// Why PowerShell's archive of the folder cannot be staged as it is; empty when it can. Windows
// PowerShell 5.1 leaves hidden items out and still ends with 0, so an archive is taken only when it
// holds every file (names and sizes) and every folder that a walk of the folder finds.
std::string Rejection(std::int32_t exitCode, const std::string& folder, const std::string& archive,
                      std::vector<platform::ArchiveEntry>& entries) {
  if (exitCode == platform::kStartFailed) return "PowerShell could not be started";
  if (exitCode != 0) return "Compress-Archive ended with exit code " + std::to_string(exitCode);
  if (!platform::PathExists(archive)) return "Compress-Archive made no archive";
  const auto found = platform::ArchiveEntries(archive);
  if (!found) return "its archive cannot be read as a ZIP archive";
  const auto expected = platform::FolderArchiveEntries(folder);
  if (!expected) return "the folder cannot be walked to check its archive";
  if (auto difference = ArchiveDifference(*expected, *found); !difference.empty()) {
    return "its archive " + Utf8ToWindows1252(difference);
  }
  entries = std::move(*found);
  return {};
}

}  // namespace

int CopyFolderViaArchive(platform::UserInterface& ui, int expand, std::string_view source,
                         std::string_view destination, std::string* unreadable,
                         std::vector<platform::ArchiveEntry>* checked) {
  const std::string from(ClipBlanks(source));
  const std::string to(ClipBlanks(destination));
  const std::string target = to + ".zip";

  // PowerShell makes no folders for its archive; the shell copy would have made this one anyway.
  if (const auto parent = ParentFolder(to); !parent.empty() && !platform::PathExists(parent)) {
    platform::ShellCreateFolder(parent);
  }
  const std::string archive = UnusedArchiveName(to);
  const std::string contents = from + "\\*";
  const std::int32_t exitCode = RunCompressArchive(ui, contents, archive);
  std::vector<platform::ArchiveEntry> entries;
  if (const std::string rejection = Rejection(exitCode, from, archive, entries);
      !rejection.empty()) {
    // What PowerShell left there is no whole archive of the folder. The program then makes the
    // archive itself: a folder always travels as its archive, since a staged folder would never
    // reach the cloud.
    platform::RemoveFile(archive);
    const std::string what = "Compress-Archive of " + Quoted(contents) + ": " + rejection;
    std::string below;
    if (const std::uint32_t error = platform::WriteFolderArchive(from, archive, &below);
        error != 0) {
      platform::RemoveFile(archive);
      const std::string file = below.empty() ? std::string() : from + "\\" + below;
      Trace(what + "; the program's own archive writer failed too, error " + std::to_string(error) +
            (file.empty() ? std::string() : " reading " + Quoted(file)));
      if (unreadable != nullptr) *unreadable = file;
      // Nothing mended it: the failure is told as the archive command tells it.
      if (exitCode != 0) ShowCompressionFailure(ui, contents, archive);
      return static_cast<int>(error);
    }
    // Mended: the user is not asked to acknowledge a failure that left no trace in the result.
    Trace(what + "; the program's own archive writer made " + Quoted(archive));
    if (checked != nullptr) {
      auto written = platform::ArchiveEntries(archive);
      if (!written) {
        platform::RemoveFile(archive);
        return static_cast<int>(platform::kErrorInvalidData);
      }
      entries = std::move(*written);
    }
  } else {
    Trace("Compress-Archive of " + Quoted(contents) + " made " + Quoted(archive) + ": " +
          std::to_string(entries.size()) + " entries, as the folder holds them");
  }

  // Beside each other on one volume, the archive simply takes the target's name: a gigabyte of
  // data is not written twice. Where that fails, the shell copy does the work as before.
  const int copied =
      platform::MoveFileReplacing(archive, target) == 0 ? 0 : ShellCopy(archive, target);
  const bool arrived = copied == 0 && platform::PathExists(target);
  platform::RemoveFile(archive);
  if (copied != 0) return copied;
  if (!arrived) return -1;
  if (checked != nullptr) *checked = std::move(entries);
  if (expand != 0) {
    ExpandZipBeside(ui, target);
    platform::RemoveFile(target);
  }
  return 0;
}

}  // namespace korvant
