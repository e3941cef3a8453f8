#include "migrate/stage_upload_items.h"

#include <string>

#include "migrate/folder_copy.h"
#include "migrate/shell_copy.h"
#include "platform/file_system.h"
#include "platform/windows_errors.h"
#include "session/program_globals.h"
#include "shared/fixed_text.h"

namespace korvant {

std::string StagedItemName(std::string_view item) {
  const std::string name(ClipBlanks(item));
  return name.find('.') == std::string::npos ? name + ".zip" : name;
}

int StageUploadItems(platform::UserInterface& ui, std::string_view sourceFolder,
                     const platform::HeldFolder& staging, StagedItems* items) {
  StagedItems done;
  if (items == nullptr) items = &done;
  *items = {};
  const std::string source(ClipBlanks(sourceFolder));
  const std::string target = staging.Path();
  // The staging folder holds this run's items alone: whatever lies there (an earlier run's items,
  // an unfinished archive, files somebody else put there) would otherwise travel as part of this
  // installation. Emptied whole; links inside are removed, never followed.
  if (!staging.RemoveContents()) return static_cast<int>(platform::kErrorAccessDenied);
  for (const auto& item : Globals().UploadItems) {
    const std::string name = item.Clip();
    if (name.empty()) continue;
    const std::string from = source + "\\" + name;
    const std::string to = target + "\\" + name;
    if (!platform::PathExists(from)) {
      items->lacking.push_back(StagedItemName(name));
      continue;
    }
    // Nothing already staged is overwritten.
    if (platform::PathExists(to)) continue;
    // A name with a dot is a file; anything else a folder, staged as to + ".zip".
    const int result = name.find('.') != std::string::npos
                           ? ShellCopy(from, to)
                           : CopyFolderViaArchive(ui, 0, from, to, &items->unreadable);
    if (result != 0) return result;
    // A read-only, hidden or system Connection.ini keeps its attributes in the copy: it could not
    // be edited, and a hidden one would not be sent.
    if (name.find('.') != std::string::npos && !platform::MakeOrdinaryFile(to)) {
      return static_cast<int>(platform::kErrorAccessDenied);
    }
    items->staged.push_back(StagedItemName(name));
  }
  return 0;
}

}  // namespace korvant
