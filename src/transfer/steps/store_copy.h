#pragma once

#include <string>
#include <string_view>

#include "platform/held_file.h"
#include "platform/user_interface.h"

namespace korvant {

// What the program runs, copies to every user's desktop or opens is the store's file of this run,
// never one that somebody put into "C:\Korvant" before: the local copy of the installation set's
// `name` is held (others may only read it), its size and then its content are compared with the
// store's, and a copy that differs (or is missing, or is a link) is fetched again from the start
// through the temporary-name download and compared once more. A copy this run fetched whole
// (run_fetches.h) and that still holds exactly the bytes that arrived is the store's: it is held
// without asking the store again.
//
// 0 with `held` holding "C:\Korvant\<name>" as the store holds it: the caller keeps it until the
// program that runs or copies it has it. Otherwise nothing is held and `errorText` says why:
// 78 (libcurl's "remote file not found") when the store's set has no such file or only an empty
// one, so there is nothing to use; another libcurl code when the store could not be asked or the
// file not fetched; 23 (write error) when the copy differed again right after it was fetched.
int HoldStoreCopy(platform::UserInterface& ui, std::string_view user, std::string_view password,
                  std::string_view name, platform::HeldFile& held, std::string& errorText);

}  // namespace korvant
