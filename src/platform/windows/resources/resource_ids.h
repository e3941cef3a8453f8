// Names and numbers shared by the resource script and the front end's code. Kept free of
// anything but #define so that the resource compiler can read it too.
#pragma once

// Control numbers stay clear of IDOK (1) and IDCANCEL (2), which the dialog manager sends for
// Enter and Escape; only the credentials dialog's buttons take those on purpose.
#define IDC_PROGRESS 1001
#define IDC_MESSAGE 1002
#define IDC_USERNAME 1011
#define IDC_PASSWORD 1012
#define IDC_USERNAME_PROMPT 1015
#define IDC_PASSWORD_PROMPT 1016

#define IDI_KORVANT 100

// Design sizes in dialog units.
#define KORVANT_PROGRESS_WIDTH 260
#define KORVANT_PROGRESS_HEIGHT 90
#define KORVANT_MESSAGE_HEIGHT 70
#define KORVANT_CREDENTIALS_WIDTH 200
#define KORVANT_CREDENTIALS_HEIGHT 75
