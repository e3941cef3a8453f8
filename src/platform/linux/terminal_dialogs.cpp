// The modal parts of the terminal front end: the credentials dialog, message boxes and the
// open-file dialog, each typed at the terminal or read line by line from a script.
#include <cctype>

#include "platform/file_system.h"
#include "platform/linux/terminal_file_path.h"
#include "platform/linux/terminal_io.h"
#include "platform/linux/terminal_keys.h"
#include "platform/linux/terminal_ui.h"
#include "platform/user_interface_names.h"
#include "shared/secret_wipe.h"
#include "shared/windows1252.h"

namespace korvant::platform {
namespace {

// The dialog's own texts.
constexpr std::string_view kCredentialsCaption = "Caption";
constexpr std::string_view kUserNamePrompt = "Gebruikersnaam:";
constexpr std::string_view kPasswordPrompt = "Wachtwoord:";
// Both limits count characters when typing and Windows-1252 bytes when reading a script, which is
// the same number because that encoding uses one byte per character.
constexpr std::size_t kUserNameLength = 255;
constexpr std::size_t kPasswordLength = 20;
constexpr std::size_t kLongestPath = 259;

constexpr std::string_view kBold = "1";
constexpr std::string_view kDim = "2";
constexpr std::string_view kRed = "1;31";

// Without ANSI the text comes back unchanged, so plain output holds no sequences. The closing
// reset ends every style, so styled text put inside other styled text would end the outer style
// too.
std::string Styled(bool ansi, std::string_view sgr, std::string_view text) {
  if (!ansi) return std::string(text);
  return "\x1b[" + std::string(sgr) + "m" + std::string(text) + "\x1b[0m";
}

// Cutting bytes cuts whole characters only in Windows-1252, so the conversion from UTF-8 has to
// come first.
std::string CutCharacters(std::string windows1252, std::size_t length) {
  if (windows1252.size() > length) windows1252.resize(length);
  return windows1252;
}

std::string Trimmed(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

// Works byte by byte, which is enough for the ASCII words that answers are compared with.
std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// OK leaves the switch and shares the final return, so a value outside the enumeration also gets a
// text.
std::string_view DutchButtonName(MessageButton button) {
  switch (button) {
    case MessageButton::kYes:
      return "Ja";
    case MessageButton::kNo:
      return "Nee";
    case MessageButton::kCancel:
      return "Annuleren";
    case MessageButton::kOk:
      break;
  }
  return "OK";
}

// The caption's colour tells the icon: red for a stop, yellow for a warning, blue otherwise.
std::string_view IconStyle(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kHand:
      return "1;31";
    case MessageIcon::kExclamation:
      return "1;33";
    case MessageIcon::kQuestion:
    case MessageIcon::kAsterisk:
      return "1;34";
    case MessageIcon::kNone:
      break;
  }
  return kBold;
}

// A yes/no answer typed in a script or at the keyboard; nothing when it is neither.
std::optional<MessageButton> YesOrNo(std::string_view answer) {
  // Whole words are compared, so the caller lowers the answer first, and "ye" matches nothing. A
  // key press brings a single character, so at the keyboard only "y", "j" and "n" can match.
  for (std::string_view yes : {"y", "yes", "j", "ja"}) {
    if (answer == yes) return MessageButton::kYes;
  }
  for (std::string_view no : {"n", "no", "nee"}) {
    if (answer == no) return MessageButton::kNo;
  }
  return std::nullopt;
}

// "description|pattern" pairs as "description (pattern)".
std::string FilterText(std::string_view filter) {
  std::string text;
  std::size_t start = 0;
  int part = 0;
  // Even pieces are descriptions and odd ones patterns: "Tekst|*.txt|Alles|*.*" becomes "Tekst
  // (*.txt), Alles (*.*)". After the last piece, start is size + 1, which ends the loop; an empty
  // filter makes one empty piece and so an empty text.
  while (start <= filter.size()) {
    std::size_t end = filter.find('|', start);
    if (end == std::string_view::npos) end = filter.size();
    const std::string piece = Trimmed(filter.substr(start, end - start));
    if (part % 2 == 0) {
      if (!text.empty()) text += ", ";
      text += piece;
    } else {
      text += " (" + piece + ")";
    }
    ++part;
    start = end + 1;
  }
  return text;
}

// Gives the folder the closing backslash that the dialogs keep on their current folder, without
// doubling one that is there.
std::string FolderOf(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

}  // namespace

// The credentials dialog.

CredentialsEntry TerminalUserInterface::RunCredentialsDialog(const SavedPlacement& saved) {
  RestorePlacement(WindowId::kCredentials, saved);
  CredentialsEntry entry = Interactive() ? TypeCredentials() : ReadCredentials();
  // Set after either way of entry, so a cancelled dialog also counts as opened; only the entry's
  // end tells the two apart.
  entry.opened = true;
  entry.placement = credentialsPlacement_;
  return entry;
}

// Asks for the password only after the user name was ended with Enter or Tab, and only Enter on
// the password makes the entry OK. Any other end leaves the preset cancel in place and the entry's
// two texts unfilled.
CredentialsEntry TerminalUserInterface::TypeCredentials() {
  BeginDialog();
  Write(Styled(drawInPlace_, kBold, kCredentialsCaption) + "  " +
        Styled(drawInPlace_, kDim, "(Enter: OK, Esc: Cancel)") + "\n");
  KeyReader keys(input_);
  CredentialsEntry entry;
  entry.end = DialogEnd::kCancel;

  Write(std::string(kUserNamePrompt) + " ");
  const EditedLine userName = EditLine(keys, output_, {true, kUserNameLength, true});
  Write("\n");
  if (userName.end == LineEnd::kEnter || userName.end == LineEnd::kTab) {
    Write(std::string(kPasswordPrompt) + " ");
    // Nothing of the password reaches the screen, not even its length.
    EditedLine password = EditLine(keys, output_, {false, kPasswordLength, false});
    Write("\n");
    if (password.end == LineEnd::kEnter) {
      entry.end = DialogEnd::kOk;
      entry.userName = Utf8ToWindows1252(userName.text);
      entry.password = Utf8ToWindows1252(password.text);
    }
    // Wiped however the line ended, because after Escape it still holds the characters typed so
    // far.
    WipeSecret(password.text);
  }
  if (entry.end != DialogEnd::kOk) Write(Styled(drawInPlace_, kDim, "Cancel") + "\n");
  EndDialog();
  return entry;
}

// Takes one script line for each field. End of input before either line leaves the preset cancel,
// while an empty line is a valid value: "jan" followed by an empty line gives OK with an empty
// password.
CredentialsEntry TerminalUserInterface::ReadCredentials() {
  CredentialsEntry entry;
  entry.end = DialogEnd::kCancel;
  Write("[credentials] " + std::string(kUserNamePrompt) + "\n");
  if (const std::optional<std::string> userName = ReadLine(input_)) {
    Write("[credentials] " + std::string(kPasswordPrompt) + "\n");
    if (std::optional<std::string> password = ReadLine(input_)) {
      entry.end = DialogEnd::kOk;
      // The entry fields take no more than this; a script's longer line is cut like typing is.
      entry.userName = CutCharacters(Utf8ToWindows1252(*userName), kUserNameLength);
      // The line and its conversion are wiped; the entry's text is the one copy left.
      std::string windows = Utf8ToWindows1252(*password);
      // The view shortens the text without a temporary string, which would be one more copy to
      // wipe.
      entry.password = std::string_view(windows).substr(0, kPasswordLength);
      WipeSecret(windows);
      WipeSecret(*password);
    }
  }
  Write(entry.end == DialogEnd::kOk ? "[credentials] ok\n" : "[credentials] cancel\n");
  return entry;
}

// Message boxes.

MessageButton TerminalUserInterface::ShowMessageBox(const MessageBoxRequest& request) {
  // A default that is not among the buttons falls to the first button, as in a Windows box.
  MessageButton fallback = MessageButton::kOk;
  // In a yes/no box only a default of No stays No; OK or Cancel as the default becomes Yes. In a
  // box with just OK the requested default plays no part.
  if (request.buttons == MessageButtons::kYesNo) {
    fallback =
        request.defaultButton == MessageButton::kNo ? MessageButton::kNo : MessageButton::kYes;
  }
  return Interactive() ? PressMessageButton(request, fallback)
                       : ReadMessageButton(request, fallback);
}

// Reads keys until one of them settles the answer, then writes the chosen button's name after the
// prompt, so the screen keeps a record of it.
MessageButton TerminalUserInterface::PressMessageButton(const MessageBoxRequest& request,
                                                        MessageButton fallback) {
  BeginDialog();
  const bool yesNo = request.buttons == MessageButtons::kYesNo;
  Write(Styled(drawInPlace_, IconStyle(request.icon), DisplayText(request.caption)) + "\n");
  for (const std::string& line : DisplayLines(request.text, '|')) Write(line + "\n");
  const std::string prompt = yesNo ? "[J]a / [N]ee" : "[OK]";
  Write(prompt + " " +
        Styled(drawInPlace_, kDim, "(Enter: " + std::string(DutchButtonName(fallback)) + ")") +
        " ");

  KeyReader keys(input_);
  std::optional<MessageButton> answer;
  while (!answer) {
    const Key key = keys.Next();
    switch (key.kind) {
      case KeyKind::kEnter:
      // End of input has to settle the answer: a closed input would report it again on every read
      // and the loop would never finish.
      case KeyKind::kEndOfInput:
        answer = fallback;
        break;
      case KeyKind::kEscape:
        // Escape closes a box only when it has no choice to make.
        if (!yesNo) answer = MessageButton::kOk;
        break;
      case KeyKind::kCharacter:
        if (yesNo) {
          // No match leaves the answer empty, so the loop goes on after the bell.
          answer = YesOrNo(Lowered(key.character));
        } else if (key.character == " " || Lowered(key.character) == "o") {
          answer = MessageButton::kOk;
        }
        break;
      default:
        break;
    }
    // Keys reported as ignored, such as the arrows, stay silent. Any other key without effect
    // rings the bell, Escape in a yes/no box among them.
    if (!answer && key.kind != KeyKind::kIgnored) Write("\a");
  }
  Write(std::string(DutchButtonName(*answer)) + "\n");
  EndDialog();
  return *answer;
}

// The script form of the box: it prints the question with its default and reads lines until one
// gives an answer. A box with just OK accepts any line.
MessageButton TerminalUserInterface::ReadMessageButton(const MessageBoxRequest& request,
                                                       MessageButton fallback) {
  const bool yesNo = request.buttons == MessageButtons::kYesNo;
  Write("[messagebox] " + DisplayText(request.caption) + "\n");
  for (const std::string& line : DisplayLines(request.text, '|')) {
    // The bar marks where each message line begins; an empty line gets no blank after it, so no
    // output line ends in one.
    Write("[messagebox] |" + (line.empty() ? std::string() : " " + line) + "\n");
  }
  const std::string question = "[messagebox] " + std::string(IconName(request.icon)) +
                               (yesNo ? " yes/no" : " ok") + " default " +
                               std::string(ButtonName(fallback)) + "\n";
  Write(question);
  std::optional<MessageButton> answer;
  while (!answer) {
    const std::optional<std::string> line = ReadLine(input_);
    // End of input is treated as an empty line and takes the default, so a script that runs out
    // cannot keep the loop going.
    const std::string typed = line ? Lowered(Trimmed(*line)) : std::string();
    if (typed.empty()) {
      answer = fallback;
    } else if (!yesNo) {
      answer = MessageButton::kOk;
    } else if (!(answer = YesOrNo(typed))) {
      // In a yes/no box an unknown word such as "maybe" leaves the answer empty, so the question
      // is printed again and the next line is read.
      Write(question);
    }
  }
  Write("[answer] " + std::string(ButtonName(*answer)) + "\n");
  return *answer;
}

// The open-file dialog.

std::optional<std::string> TerminalUserInterface::AskOpenFile(const OpenFileRequest& request) {
  return Interactive() ? TypeFilePath(request) : ReadFilePath(request);
}

// Asks until an existing file is named or the user gives up. Naming a folder moves the dialog
// there, and later names are taken from it: "Data" in "C:\" leads to "C:\Data\", where "a.txt"
// means "C:\Data\a.txt".
std::optional<std::string> TerminalUserInterface::TypeFilePath(const OpenFileRequest& request) {
  BeginDialog();
  Write(Styled(drawInPlace_, kBold, DisplayText(request.title)) + "\n");
  if (!request.filter.empty()) {
    Write("Bestandstype: " + DisplayText(FilterText(request.filter)) + "\n");
  }
  Write(Styled(drawInPlace_, kDim, "(Enter zonder naam of Esc: Annuleren)") + "\n");
  const DialogStart start = StartOfDialog(request.initialName);
  std::string folder = start.folder;
  std::string offered = Windows1252ToUtf8(start.name);
  KeyReader keys(input_);
  std::optional<std::string> chosen;
  bool showFolder = true;
  for (;;) {
    if (showFolder) Write("Map: " + DisplayText(folder) + "\n");
    showFolder = false;
    Write("Bestandsnaam: ");
    const EditedLine typed = EditLine(keys, output_, {true, kLongestPath, false}, offered);
    // The offered name stands in the first prompt only; after a folder change or a wrong name the
    // line starts empty.
    offered.clear();
    Write("\n");
    // Escape, end of input and a blank name all leave the loop with nothing chosen.
    if (typed.end != LineEnd::kEnter || Trimmed(typed.text).empty()) break;
    const std::string path = ResolveTypedPath(folder, Utf8ToWindows1252(typed.text));
    // The folder test comes before the existence test, so that a folder is opened and not returned
    // as the chosen file.
    if (IsFolder(path)) {
      folder = FolderOf(path);
      showFolder = true;
      continue;
    }
    if (PathExists(path)) {
      chosen = path;
      break;
    }
    Write(Styled(drawInPlace_, kRed, "Bestand niet gevonden: " + DisplayText(path)) + "\n");
  }
  EndDialog();
  return chosen;
}

// Only the folder part of the initial name is used, as a script has no line to edit. A missing
// file is reported and the next line tried; a blank line or end of input cancels.
std::optional<std::string> TerminalUserInterface::ReadFilePath(const OpenFileRequest& request) {
  const DialogStart start = StartOfDialog(request.initialName);
  std::string folder = start.folder;
  Write("[open-file] " + DisplayText(request.title) + " | " + DisplayText(request.filter) + " | " +
        DisplayText(folder) + "\n");
  std::optional<std::string> chosen;
  while (std::optional<std::string> line = ReadLine(input_)) {
    if (Trimmed(*line).empty()) break;
    const std::string path = ResolveTypedPath(folder, Utf8ToWindows1252(*line));
    if (IsFolder(path)) {
      folder = FolderOf(path);
      Write("[open-file] folder: " + DisplayText(folder) + "\n");
    } else if (PathExists(path)) {
      chosen = path;
      break;
    } else {
      Write("[open-file] not found: " + DisplayText(path) + "\n");
    }
  }
  // Written on every way out, so a script's output always shows how the dialog ended.
  Write("[chosen] " + (chosen ? DisplayText(*chosen) : std::string("cancelled")) + "\n");
  return chosen;
}

}  // namespace korvant::platform
