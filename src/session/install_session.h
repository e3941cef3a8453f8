#pragma once

#include <cstdint>

#include "platform/held_folder.h"
#include "platform/ini_file.h"
#include "shared/fixed_text.h"

namespace korvant {

// The workflow's state record: one per run of the progress window, passed by reference to every
// workflow routine.
struct InstallSession {
  FixedText<256> TransferFolder;
  FixedText<16> InstallTag;
  FixedText<512> Credentials;
  FixedText<256> UserName;
  FixedText<256> Password;
  FixedText<256> TransferError;
  std::int32_t MigrationIncomplete = 0;
  std::int32_t CopyErrorCode = 0;
  platform::IniFile ConnectionIni;  // bound to no file until the migration edits Connection.ini
  // "C:\Korvant", held from its check until the run ends, so that every step works in that folder.
  platform::HeldFolder InstallFolder;
};

}  // namespace korvant
