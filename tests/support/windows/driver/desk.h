#pragma once

#include <string>
#include <vector>

namespace korvant::driver {

// What the person at the desk is told to do.
struct Orders {
  std::string record;  // the file the record is appended to
  std::string user;    // typed into the login dialog
  std::string password;
  bool cancelLogin = false;  // Cancel instead of OK in the login dialog
  std::string take;          // Yes to a message box whose text holds this, No to the others
  std::string openFile;      // the file chosen in the open-file dialog
  bool closeFailed = false;  // close the progress window once its bar turns red
  int timeoutSeconds = 120;  // the whole run, whatever the program does
  std::string shots;         // a Linux folder for screenshots of the display, or none
  bool positions = false;    // record each drawn position of the bar, with its time
  // Type the password key by key, as a person does, and at a red end read the program's memory
  // for it before closing the window.
  bool readMemory = false;
  // Act only on the windows of the program the driver started, so two drivers can sit at one
  // desk, each with its own run.
  bool ownProgramOnly = false;
  // A Windows path: once a file is there, the session is asked to end (WM_QUERYENDSESSION for a
  // log-off, sent to the progress window once), as when the user logs off mid-run.
  std::string logOffWhen;
  std::vector<std::string> program;  // started by the driver: the program and its arguments
};

// Starts the program (when given), then acts on its windows until a process that showed the
// progress window has ended or the time is up. Whenever the system takes the progress window for
// hung (IsHungAppWindow), "not responding" is recorded, and "responding" once it answers again. An
// open-file dialog without a file to choose is cancelled, with the reason in the record. 0 when
// the run ended; 2 on the timeout, after ending the program it started (the record says what was
// awaited); 1 when the program could not be started.
int Sit(const Orders& orders);

}  // namespace korvant::driver
