// The main of the tile tests (tile_tests): every one of them runs with the rows and hooks
// the program fills at start (wtInstallStages), as the program builds its tiles. The
// kit's and the ground's own test binaries, which cannot reach the driver, take gtest's
// main.
#include <gtest/gtest.h>

#include "world/tile/driver/build_driver.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ov::tile::wtInstallStages();
  return RUN_ALL_TESTS();
}
