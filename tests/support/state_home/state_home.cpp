// Every Linux test program starts with the XDG state folder in the build tree, so the support log
// of the program under test, and of the transfers the tests run themselves, never lands in the
// home of whoever runs the tests. A Sandbox moves it into its own folder for its test.
#include <stdlib.h>

namespace {

const bool kStateHomeSet = [] {
  return setenv("XDG_STATE_HOME", KORVANT_TEST_STATE_HOME, 0) == 0;
}();

}  // namespace
