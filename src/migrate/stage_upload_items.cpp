#include "migrate/stage_upload_items.h"

#include <string>

#include "migrate/folder_copy.h"
#include "migrate/shell_copy.h"
#include "platform/file_system.h"
#include "platform/held_file.h"
#include "platform/windows_errors.h"
#include "session/program_globals.h"
#include "shared/fixed_text.h"
#include "transfer/steps/file_digest.h"

namespace korvant {

std::string StagedItemName(std::string_view item) {
  const std::string name(ClipBlanks(item));
  return name.find('.') == std::string::npos ? name + ".zip" : name;
}

std::uint32_t RecordStagedFile(const platform::HeldFolder& staging, std::string_view name,
                               StagedItems& items,
                               const std::vector<platform::ArchiveEntry>* checked) {
  platform::HeldFile held;
  if (const std::uint32_t code = held.Hold(staging.Path() + "\\" + std::string(name))) return code;
  if (checked != nullptr) {
    const auto entries = platform::HeldArchiveEntries(held);
    if (!entries || *entries != *checked) return platform::kErrorInvalidData;
  }
  const auto digest = FileSha256(held);
  if (!digest) return platform::kErrorInvalidData;
  items.digests[std::string(name)] = *digest;
  return 0;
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
    const bool file = name.find('.') != std::string::npos;
    std::vector<platform::ArchiveEntry> checked;
    const int result = file ? ShellCopy(from, to)
                            : CopyFolderViaArchive(ui, 0, from, to, &items->unreadable, &checked);
    if (result != 0) return result;
    // A read-only, hidden or system Connection.ini keeps its attributes in the copy: it could not
    // be edited, and a hidden one would not be sent.
    if (file && !platform::MakeOrdinaryFile(to)) {
      return static_cast<int>(platform::kErrorAccessDenied);
    }
    // An archive is recorded as it was checked (an edited file again after its edit).
    if (const std::uint32_t code =
            RecordStagedFile(staging, StagedItemName(name), *items, file ? nullptr : &checked)) {
      return static_cast<int>(code);
    }
    items->staged.push_back(StagedItemName(name));
  }
  return 0;
}

}  // namespace korvant
