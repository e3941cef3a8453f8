/*
 * Drives GetCredentials with a recording user interface that plays back how the dialog ends and
 * what was typed. One test checks the joined, fixed-width result; the other checks that the window
 * position survives through the INI file. Both create a sandbox and bind the program's INI before
 * the first dialog.
 */
#include "install/get_credentials.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/recording/recording_ui.h"
#include "session/program_globals.h"
#include "support/sandbox.h"

namespace korvant {
namespace {

using platform::DialogEnd;

struct CredentialsCase {
  const char* name;
  DialogEnd end;
  std::string userName;
  std::string password;
  std::string expected;  // without the trailing blanks
};

TEST(GetCredentials, JoinsOrBlanksAsTheDialogEnds) {
  const std::string longName(240, 'u');
  // The separator takes 5 characters, so a 240-character name leaves 256 - 245 = 11 for the
  // password: "abcdefghijk". A password is also cut to 20 characters before joining, as the
  // 24-digit one shows.
  const std::array cases = {
      CredentialsCase{"name and password", DialogEnd::kOk, "acme-kassa1", "geheim",
                      "acme-kassa1:[@]:geheim"},
      CredentialsCase{"both empty still holds the separator", DialogEnd::kOk, "", "", ":[@]:"},
      CredentialsCase{"trailing blanks dropped, inner and leading kept", DialogEnd::kOk,
                      " acme kassa  ", " pw x  ", " acme kassa:[@]: pw x"},
      CredentialsCase{"240 + 20 characters cut at 256", DialogEnd::kOk, longName,
                      "abcdefghijklmnopqrst", longName + ":[@]:abcdefghijk"},
      CredentialsCase{"password longer than its entry", DialogEnd::kOk, "a",
                      "123456789012345678901234", "a:[@]:12345678901234567890"},
      CredentialsCase{"cancel", DialogEnd::kCancel, "acme", "geheim", ""},
      CredentialsCase{"closed by the close box", DialogEnd::kClosed, "acme", "geheim", ""},
  };
  testing::Sandbox sandbox;
  Globals().ProgramIni.Bind(".\\KorvantUploader.INI");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RecordingUserInterface ui;
    ui.AnswerCredentials(c.end, c.userName, c.password);
    const FixedText<256> result = GetCredentials(ui);
    EXPECT_EQ(result.Clip(), c.expected);
    // The full width holds for a cancelled dialog too, where the clipped text is empty.
    EXPECT_EQ(result.Padded().size(), 256u);
  }
}

TEST(GetCredentials, RemembersWhereTheDialogWas) {
  testing::Sandbox sandbox;
  Globals().ProgramIni.Bind(".\\KorvantUploader.INI");
  {
    platform::RecordingUserInterface ui;
    ui.SetPlacementAtClose(platform::WindowId::kCredentials,
                           {false, false, 31, 42, 200, 75, false});
    GetCredentials(ui);
  }
  // The whole file is compared, so an extra key fails the test; the 200 and 75 given above are not
  // written.
  EXPECT_EQ(testing::Sandbox::ReadFile("KorvantUploader.INI"),
            "[GetCredentials]\r\nMaximize=No\r\nMinimize=No\r\nXPos=31\r\nYPos=42\r\n");
  // A second interface knows nothing of the first one's placement, so 31 and 42 must have been
  // handed to it by GetCredentials.
  platform::RecordingUserInterface ui;
  GetCredentials(ui);
  const auto restored = ui.RestoredPlacement(platform::WindowId::kCredentials);
  EXPECT_EQ(restored.x, 31);
  EXPECT_EQ(restored.y, 42);
}

}  // namespace
}  // namespace korvant
