// What the phone apps' end-to-end tests share: the settings of a host signed in to the
// fake Hub, and the check that every reply file the program wrote is whole XML.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "game_home.h"

namespace e2e {

inline nlohmann::json phoneSignedIn(const std::string& hubURL) {
  return {{"hubURL", hubURL}, {"hubToken", "host-tok"}, {"hubFor", hubURL}, {"hubID", "p1"},
          {"hubCode", "HOST1"}, {"hubName", "Tess"},    {"openWithGame", false}};
}

// A one-colour picture of that size, made by Pillow.
inline std::string pillowPicture(const fs::path& dir, int w, int h, const char* format) {
  const fs::path p = dir / ("pic_" + std::to_string(w) + "." + format);
  const std::string cmd = "/usr/bin/python3 " + std::string(OV_SOURCE_DIR) + "/tests/tools/make_pictures.py flat " +
                          p.string() + " " + std::to_string(w) + " " + std::to_string(h) + " 10 200 30 " + format;
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return readBytes(p);
}

inline void everyReplyIsXML(const GameHome& g) {
  size_t n = 0;
  for (auto& e : fs::directory_iterator(g.mod.exchange() / "inbox")) {
    if (e.path().extension() != ".xml") continue;
    ++n;
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + e.path().string() + "'").c_str()), 0) << e.path();
  }
  EXPECT_GT(n, 0u);
}

}  // namespace e2e
