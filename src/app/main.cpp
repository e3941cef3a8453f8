#include "app/program_entry.h"
#include "install/run_installation.h"
#include "platform/desktop.h"
#include "platform/library_search.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
  // Before anything loads a DLL: none from the program's folder or the current one.
  korvant::platform::LoadLibrariesFromSystemFolderOnly();
  const auto arguments = korvant::platform::ProgramArguments(argc, argv);
  const auto ui = korvant::platform::CreateDesktopUserInterface();
  korvant::ProgramEntry(*ui, arguments, korvant::RunInstallation);
  return 0;
}
