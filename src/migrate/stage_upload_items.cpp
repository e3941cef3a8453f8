#include "migrate/stage_upload_items.h"

#include <string>

#include "migrate/folder_copy.h"
#include "migrate/shell_copy.h"
#include "platform/file_system.h"
#include "platform/windows_errors.h"
#include "shared/fixed_text.h"
#include "shared/program_globals.h"
#include "shared/windows1252.h"

namespace korvant {
namespace {

// An archive that an earlier run was cut off making: "data.partial.zip", "data.partial-2.zip",
// or the archive writer's temporary "data.partial.zip.<random>".
bool IsUnfinishedArchive(std::string_view name) {
  const std::string upper = UpperCase1252(name);
  const auto partial = upper.find(".PARTIAL");
  return partial != std::string::npos && upper.find(".ZIP", partial) != std::string::npos;
}

// What an earlier run left in the staging folder that must not travel: the upload sends every plain
// file of it, so an unfinished archive would arrive as if it were data; a folder item staged as a
// folder (a direct copy made by earlier versions of this program) never arrives at all, and would
// keep its archive from being made.
int RemoveUnfinishedStaging(const std::string& target) {
  for (const auto& name : platform::ListPlainFiles(target)) {
    if (!IsUnfinishedArchive(name)) continue;
    if (!platform::RemoveFile(target + "\\" + name)) return platform::kErrorAccessDenied;
  }
  for (const auto& item : Globals().UploadItems) {
    const std::string name = item.Clip();
    const std::string staged = target + "\\" + name;
    if (name.find('.') != std::string::npos || !platform::IsFolder(staged)) continue;
    if (!platform::RemoveFolderTree(staged)) return platform::kErrorAccessDenied;
  }
  return 0;
}

}  // namespace

int StageUploadItems(platform::UserInterface& ui, std::string_view sourceFolder,
                     std::string_view targetFolder) {
  const std::string source(ClipBlanks(sourceFolder));
  const std::string target(ClipBlanks(targetFolder));
  if (const int removed = RemoveUnfinishedStaging(target); removed != 0) return removed;
  for (const auto& item : Globals().UploadItems) {
    const std::string name = item.Clip();
    const std::string from = source + "\\" + name;
    const std::string to = target + "\\" + name;
    if (!platform::PathExists(from)) continue;
    // Nothing already staged is overwritten.
    if (platform::PathExists(to)) continue;
    // A name with a dot is a file; anything else a folder, staged as to + ".zip".
    const int result = name.find('.') != std::string::npos ? ShellCopy(from, to)
                                                           : CopyFolderViaArchive(ui, 0, from, to);
    if (result != 0) return result;
  }
  return 0;
}

}  // namespace korvant
