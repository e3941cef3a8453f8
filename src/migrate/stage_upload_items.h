#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_archive.h"
#include "platform/held_folder.h"
#include "platform/user_interface.h"

namespace korvant {

// What a staging did, by the names the items have in the staging folder and the cloud
// ("Connection.ini", "data.zip", "pdf.zip"): the items it staged, and those the installation
// lacks (only these may go from the cloud).
struct StagedItems {
  std::vector<std::string> staged;
  std::vector<std::string> lacking;
  std::string unreadable;  // the installation's file that stopped the staging, where one did
  // The SHA-256 of each staged file, taken while it was held right after its check: the upload
  // sends a file only while it still has these bytes.
  std::map<std::string, std::string> digests;
};

// Copies the installation's upload items (Connection.ini, data, pdf) from the installation folder
// (without a trailing backslash) into the held staging folder: the file as it is, each folder as
// an uncompressed archive. Items the installation lacks are passed over; whatever lay in the
// staging folder (unfinished archives of a run that was cut off, folders staged as folders by
// earlier versions) is removed first. 0, or the result of the first copy that failed (5 when a
// leftover cannot be removed). `items`, when given, says what was staged and what is lacking.
int StageUploadItems(platform::UserInterface& ui, std::string_view sourceFolder,
                     const platform::HeldFolder& staging, StagedItems* items = nullptr);

// Holds the staged file `name` and records its SHA-256 in `items`; where `checked` is given, the
// held file must be the archive of exactly those entries, so what was checked is what is
// recorded. 0, or the Windows error code (13 when the held archive is not the one checked).
std::uint32_t RecordStagedFile(const platform::HeldFolder& staging, std::string_view name,
                               StagedItems& items,
                               const std::vector<platform::ArchiveEntry>* checked = nullptr);

// The name an upload item has once staged: a folder's is that of its archive.
std::string StagedItemName(std::string_view item);

}  // namespace korvant
