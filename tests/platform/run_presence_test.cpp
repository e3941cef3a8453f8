#include "platform/run_presence.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>

namespace korvant::platform {
namespace {

// Whether a presence reads as gone, asked from the thread that shows it and from another. A
// Windows mutex is acquired again at once by its owning thread; a live run of this process must
// never read as gone that way.
struct PresenceCase {
  const char* name;
  bool shown;
  bool letGo;
  bool gone;
};

TEST(RunPresence, ReadsAsGoneOnlyOnceNoRunShowsIt) {
  const PresenceCase cases[] = {
      {"shown by this process", true, false, false},
      {"let go", true, true, true},
      {"never shown", false, false, true},
  };
  int n = 0;
  for (const PresenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "presence-test-" + std::to_string(n++) + "-" + c.name[0];
    std::optional<RunPresence> presence;
    if (c.shown) {
      presence.emplace(name);
      ASSERT_TRUE(presence->Shown());
    }
    if (c.letGo) presence->LetGo();
    EXPECT_EQ(RunPresenceGone(name), c.gone);
    EXPECT_EQ(std::async(std::launch::async, [&] { return RunPresenceGone(name); }).get(),
              c.gone);
    // Asking changes nothing.
    EXPECT_EQ(RunPresenceGone(name), c.gone);
  }
}

TEST(RunPresence, ASecondPresenceOfTheSameNameShowsNothing) {
  const RunPresence first("presence-test-twice");
  const RunPresence second("presence-test-twice");
  EXPECT_TRUE(first.Shown());
  EXPECT_FALSE(second.Shown());
}

}  // namespace
}  // namespace korvant::platform
