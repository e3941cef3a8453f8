/*
 * Drives FindInstallation with scripted answers against a sandbox that holds a chosen set of
 * candidate programs. Each candidate that exists leads to a yes/no question, and the first yes
 * ends the search with that path. When none is accepted the open-file dialog decides, and
 * cancelling it gives an empty result. The recorded questions, dialog requests, colours and
 * positions are then compared with what the user should have seen.
 */
#include "migrate/find_installation.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "platform/recording/recording_ui.h"
#include "session/program_globals.h"
#include "shared/colours.h"
#include "support/sandbox.h"

namespace korvant {
namespace {

using platform::MessageButton;

constexpr const char* kQuestionTail = "\"|Wilt u deze gebruiken?";

struct SearchCase {
  const char* name;
  // Numbers 1 and 2 can show the same path: 1 is stored under \\TSCLIENT\C but shown on C:, where
  // 2 really lies. So the row that refuses 1 and accepts 2 expects two equal questions, and only
  // the result tells them apart.
  std::vector<int> existing;  // candidate numbers 1 to 4 that exist
  std::vector<MessageButton> answers;
  // Without a value the dialog counts as cancelled; in rows that accept a location it is never
  // asked.
  std::optional<std::string> dialogAnswer;  // asked only when no location is accepted
  std::vector<std::string> shownPaths;      // in the questions, in order
  bool dialogShown;
  std::string result;
};

TEST(FindInstallation, OffersKnownLocationsThenTheFileDialog) {
  const std::array cases = {
      SearchCase{"only location 4, accepted",
                 {4},
                 {MessageButton::kYes},
                 std::nullopt,
                 {R"(C:\BrindleHollows\Tarvo\Tarvo.exe)"},
                 false,
                 R"(C:\BrindleHollows\Tarvo\Tarvo.exe)"},
      SearchCase{"remote location shown on C: and returned as stored",
                 {1},
                 {MessageButton::kYes},
                 std::nullopt,
                 {R"(C:\Marquelstan\Software\Tarvo.exe)"},
                 false,
                 R"(\\TSCLIENT\C\Marquelstan\Software\Tarvo.exe)"},
      SearchCase{"first refused, second offered",
                 {1, 2},
                 {MessageButton::kNo, MessageButton::kYes},
                 std::nullopt,
                 {R"(C:\Marquelstan\Software\Tarvo.exe)", R"(C:\Marquelstan\Software\Tarvo.exe)"},
                 false,
                 R"(C:\Marquelstan\Software\Tarvo.exe)"},
      SearchCase{"every location refused: the dialog decides",
                 {2, 3},
                 {MessageButton::kNo, MessageButton::kNo},
                 std::string(R"(D:\Apps\Tarvo\Tarvo.exe)"),
                 {R"(C:\Marquelstan\Software\Tarvo.exe)", R"(C:\BrindleHollows\Tarvo\Tarvo.exe)"},
                 true,
                 R"(D:\Apps\Tarvo\Tarvo.exe)"},
      SearchCase{"nothing exists and the dialog is cancelled", {}, {}, std::nullopt, {}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Sandbox sandbox;
    // The candidate paths are read from the globals below, so these must be set up before the
    // files are written.
    InitialiseGlobals("/korvant/KorvantUploader");
    for (const int number : c.existing) {
      // The rows count from 1 and the array from 0: number 4 is CandidatePaths[3].
      sandbox.WriteFile(Globals().CandidatePaths[number - 1].Clip(), "exe");
    }
    platform::RecordingUserInterface ui;
    // The search asks while it runs, so its answers must be ready beforehand, one for each
    // question in the order asked.
    for (const auto answer : c.answers) ui.AnswerMessageBox(answer);
    ui.AnswerOpenFile(c.dialogAnswer);

    EXPECT_EQ(FindInstallation(ui).Clip(), c.result);

    // A wrong count must stop the test here, since the loop indexes the recorded boxes by the
    // expected paths.
    ASSERT_EQ(ui.MessageBoxes().size(), c.shownPaths.size());
    for (std::size_t i = 0; i < c.shownPaths.size(); ++i) {
      const auto& box = ui.MessageBoxes()[i];
      EXPECT_EQ(box.text, "Installatie gevonden in: \"" + c.shownPaths[i] + kQuestionTail);
      EXPECT_EQ(box.caption, "Installatie gevonden");
      EXPECT_EQ(box.icon, platform::MessageIcon::kQuestion);
      EXPECT_EQ(box.buttons, platform::MessageButtons::kYesNo);
      EXPECT_EQ(box.defaultButton, MessageButton::kNo);
      EXPECT_TRUE(box.systemModal);
    }
    if (c.dialogShown) {
      ASSERT_EQ(ui.OpenFileRequests().size(), 1u);
      EXPECT_EQ(ui.OpenFileRequests()[0].title, "Selecteer uw Tarvo.exe in de installatie folder");
      EXPECT_EQ(ui.OpenFileRequests()[0].filter, "Tarvo.exe | *.exe");
      EXPECT_EQ(ui.OpenFileRequests()[0].initialName, "H:\\");
      // The colour belongs to the dialog: it is set once when the dialog is shown and not at all
      // when a location is accepted.
      EXPECT_EQ(ui.Colours(), std::vector<std::uint32_t>{kYellow});
    } else {
      EXPECT_TRUE(ui.OpenFileRequests().empty());
      EXPECT_TRUE(ui.Colours().empty());
    }
  }
}

TEST(FindInstallation, StepsThePositionThroughEveryLocation) {
  testing::Sandbox sandbox;
  InitialiseGlobals("/korvant/KorvantUploader");
  // Only the last location exists, so the search has to pass the three missing ones, and each must
  // still report its position.
  sandbox.WriteFile(Globals().CandidatePaths[3].Clip(), "exe");
  platform::RecordingUserInterface ui;
  ui.AnswerMessageBox(MessageButton::kYes);
  FindInstallation(ui);
  const auto& log = ui.Log();
  // Four positions come first, then the question at index 4; the sixth entry is counted but its
  // text is not checked.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
            (std::vector<std::string>{"position: 1", "position: 2", "position: 3", "position: 4"}));
  EXPECT_EQ(log[4].rfind("messagebox: Installatie gevonden", 0), 0u);
}

}  // namespace
}  // namespace korvant
