#include "platform/mpris.h"

#include <gtest/gtest.h>

namespace ov::platform {
namespace {
// Only well-formed player names ever become a program argument.
TEST(Mpris, PlayerNamesThatMayBecomeArguments) {
  const std::pair<std::string, bool> cases[] = {
      {"org.mpris.MediaPlayer2.spotify", true},
      {"org.mpris.MediaPlayer2.vlc.instance1234", true},
      {"org.mpris.MediaPlayer2.a-b_c", true},
      {"org.mpris.MediaPlayer2." + std::string(200, 'x'), true},
      {"org.mpris.MediaPlayer2." + std::string(201, 'x'), false},
      {"org.mpris.MediaPlayer2.", false},
      {"org.mpris.MediaPlayer2", false},
      {"org.mpris.MediaPlayer2.x y", false},
      {"org.mpris.MediaPlayer2.x;rm", false},
      {"org.mpris.MediaPlayer2.-p", true},  // still one argument after "-p", never an option of its own
      {"org.mpris.MediaPlayer2.x\n", false},
      {"org.mpris.MediaPlayer3.x", false},
      {"xorg.mpris.MediaPlayer2.x", false},
      {":1.42", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(mprisNameOK(name), ok) << name;
}
}  // namespace
}  // namespace ov::platform
