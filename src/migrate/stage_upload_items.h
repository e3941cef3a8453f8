#pragma once

#include <string_view>

#include "platform/held_folder.h"
#include "platform/user_interface.h"

namespace korvant {

// Copies the installation's upload items (Connection.ini, data, pdf) from the installation folder
// (without a trailing backslash) into the held staging folder: the file as it is, each folder as
// an uncompressed archive. Items the installation lacks are passed over; whatever lay in the
// staging folder (unfinished archives of a run that was cut off, folders staged as folders by
// earlier versions) is removed first. 0, or the result of the first copy that failed (5 when a
// leftover cannot be removed).
int StageUploadItems(platform::UserInterface& ui, std::string_view sourceFolder,
                     const platform::HeldFolder& staging);

}  // namespace korvant
