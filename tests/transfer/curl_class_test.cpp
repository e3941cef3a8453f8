/*
 * Exercises the session wrapper over libcurl and the store's pure path and name helpers, without
 * contacting a server. The session tests call Init first, then feed values through the setters and
 * check return codes, where 0 means success. URLs are read back from the session's own URL handle,
 * so they show what libcurl's parser made of the input. The helper tests run tables of inputs,
 * many with trailing blanks or Windows-1252 bytes.
 */
#include "transfer/client/curl_class.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/trace/trace_capture.h"
#include "transfer/steps/store_session.h"

namespace korvant {
namespace {

// libcurl's CURLUPART_URL: the whole URL.
constexpr int kWholeUrl = 0;

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot be used in a
// function that returns a string.
std::string SessionUrl(TCurlClass& session) {
  FixedText<512> url;
  EXPECT_EQ(session.URLP->GetPart(kWholeUrl, url, 0), 0);
  return url.Clip();
}

TEST(CurlSession, CredentialsNeedBothSides) {
  struct Case {
    const char* user;
    const char* password;
    const char* value;
  };
  // Trailing blanks are dropped before the emptiness check, so a password of three spaces counts
  // as missing and the user name comes back empty. The byte EB becomes C3 AB in UTF-8.
  const std::array<Case, 6> cases = {{
      {"acme-kassa1", "geheim", "acme-kassa1"},
      // SSH carries both in UTF-8 (StoreBoundaries.AnAccentedPasswordLogsIn shows the password's
      // way); the dialog gives Windows-1252.
      {"Jo\xEBl-kassa1", "geh\xF6im\x80", "Jo\xC3\xABl-kassa1"},
      {"acme-kassa1   ", "geheim  ", "acme-kassa1"},
      {"acme-kassa1", "   ", ""},
      {"", "geheim", ""},
      {"", "", ""},
  }};
  for (const auto& c : cases) {
    EXPECT_EQ(StoreUserName(c.user, c.password), c.value) << c.user << "/" << c.password;
  }
  TCurlClass session;
  session.Init();
  // A missing password is not an error for the caller: the call still returns 0.
  EXPECT_EQ(session.SetUserPwd("acme-kassa1", ""), 0);
}

TEST(CurlSession, APathResolvesAgainstTheUrlBeforeIt) {
  TCurlClass session;
  session.Init();
  // ASSERT stops here on failure, since the next path has no host to resolve against without this
  // URL.
  ASSERT_EQ(session.SetUrl("sftp://store.example:2222   "), 0);
  ASSERT_EQ(session.SetUrl("/C:/SFTP/Installation/"), 0);
  EXPECT_EQ(SessionUrl(session), "sftp://store.example:2222/C:/SFTP/Installation/");
  // Blanks inside are allowed (libcurl encodes them), trailing ones are padding; encoded names
  // stay encoded.
  ASSERT_EQ(session.SetUrl(UrlPath("/C:/SFTP/Installation/two words a#b?c%d.txt") + "  "), 0);
  // The spaces become %20 in the session, while UrlPath has already turned # into %23, ? into %3F
  // and % into %25. A bare # would start a fragment and cut the path short.
  EXPECT_EQ(SessionUrl(session),
            "sftp://store.example:2222/C:/SFTP/Installation/two%20words%20a%23b%3Fc%25d.txt");
}

TEST(CurlSession, AnUnparsableUrlGivesMalformedAndOneTraceLine) {
  testing::TraceCapture trace;
  TCurlClass session;
  session.Init();
  // The IPv6 bracket is never closed, so parsing fails with 3, libcurl's malformed-URL code.
  EXPECT_EQ(session.SetUrl("sftp://[::1"), 3);
  const auto lines = trace.Lines();
  // Must be an ASSERT, because lines[0] is read next.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[libcurl] TCurlClass.SetUrl(sftp://[::1) error: ", 0), 0u) << lines[0];
}

TEST(CurlSession, ErrorTextsAreLibcurlsUnlessACustomOneIsAdded) {
  TCurlClass session;
  session.Init();
  EXPECT_EQ(session.ERRORS->Count(), 0u);
  EXPECT_EQ(session.StrError(67), "Login denied");
  EXPECT_EQ(session.StrError(0), "No error");
  // A table: count 2; id 67 "nee"; id 78 "weg".
  static constexpr unsigned char kTable[] = {2,   0,  67, 0, 0, 0, 3,   'n', 'e',
                                             'e', 78, 0,  0, 0, 3, 'w', 'e', 'g'};
  session.AddErrors(kTable);
  EXPECT_EQ(session.StrError(67), "nee");
  EXPECT_EQ(session.StrError(78), "weg");
  // An id absent from the added table still falls back to libcurl's text.
  EXPECT_EQ(session.StrError(28), "Timeout was reached");
}

TEST(CurlSession, WithoutAnEasyHandleEveryCallFailsAndCleanupIsSafe) {
  TCurlClass session;  // never initialised
  EXPECT_NE(session.SetOpt(44, 1), 0);
  EXPECT_NE(session.Perform(), 0);
  session.Cleanup();
  EXPECT_EQ(session.CURL, nullptr);
}

TEST(StorePaths, AccountPrefixAndCloudFolder) {
  struct Case {
    const char* user;
    const char* prefix;
    const char* folder;
  };
  // The prefix ends at the first hyphen, so "a-b-c" gives "a"; with no hyphen it is the whole
  // trimmed name. An empty prefix leaves a double slash in the folder.
  const std::array<Case, 5> cases = {{
      {"acme-kassa1", "acme", "/C:/Installaties/acme/Installer"},
      {"acme   ", "acme", "/C:/Installaties/acme/Installer"},
      {"a-b-c", "a", "/C:/Installaties/a/Installer"},
      {"-kassa", "", "/C:/Installaties//Installer"},
      {"", "", "/C:/Installaties//Installer"},
  }};
  for (const auto& c : cases) {
    EXPECT_EQ(AccountPrefix(c.user), c.prefix) << c.user;
    EXPECT_EQ(CloudInstallerFolder(c.user), c.folder) << c.user;
  }
}

// The store names files in UTF-8; the program's names are Windows-1252.
TEST(StorePaths, OnlyTheUrlSpecialCharactersAreEncodedInUtf8) {
  // The % is encoded even before 41, giving %2541; left alone, %41 would decode to "A" and name
  // another file. The space stays for the session to encode.
  EXPECT_EQ(UrlPath("/C:/SFTP/Installation/a#b?c%41 d\xEB.txt"),
            "/C:/SFTP/Installation/a%23b%3Fc%2541 d\xC3\xAB.txt");
}

}  // namespace
}  // namespace korvant
