#include "dosapi/console/signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

void Say(const char* text) {
  if (write(2, text, std::char_traits<char>::length(text)) < 0) _exit(3);
}

// A fatal signal during a held stretch takes effect at its end: what the
// stretch still had to do is done, and the process dies of the signal.
TEST(SignalsHeldDeathTest, ASignalWaitsForTheEndOfTheStretch) {
  EXPECT_EXIT(
      {
        dos::InstallSignalCleanup();
        {
          dos::SignalsHeld outer;
          {
            dos::SignalsHeld inner;
            std::raise(SIGTERM);
            Say("inner ");
          }
          Say("outer ");
        }
        Say("after");
        _exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "^inner outer $");
}

// A pause lets a signal noted meanwhile take effect at once.
TEST(SignalsHeldDeathTest, APauseLetsItTakeEffect) {
  EXPECT_EXIT(
      {
        dos::InstallSignalCleanup();
        dos::SignalsHeld hold;
        std::raise(SIGHUP);
        Say("held ");
        dos::PauseHold();
        Say("paused");
        _exit(0);
      },
      ::testing::KilledBySignal(SIGHUP), "^held $");
}

}  // namespace
