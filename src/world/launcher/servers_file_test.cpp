/*
 * Pins down how the server list from the Hub becomes servers.xml: the escaping, the exact layout,
 * and the write into the exchange folder. The first two tests work on values alone. The last two
 * run writeServersFile against a fake Hub whose address goes into the shared shell configuration
 * under its mutex.
 */
#include "world/launcher/servers_file.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "base/files.h"
#include "fake_hub.h"
#include "shell/config.h"
#include "world/launcher/launcher_test_env.h"
namespace ov::world {
namespace {
using nlohmann::json;

// Covers the awkward shapes in one reply: markup and line breaks in a name, wrong types for online
// and players, a control character in a map, mods that is no list, and an entry that is no object.
json hubServers() {
  return json::parse(R"({"servers": [
    {"id": "s1", "name": "Tom \"&\" Jerry\r\nfarm", "label": "L1", "map": "Riverbend", "version": "1.4", "online": true,
     "players": 3, "capacity": 16,
     "mods": [{"name": "FS25_Tools", "title": "Tools <2>", "version": "1.0", "author": "Anna's"},
              {"name": "pdlc_big"}]},
    {"id": "s2", "name": "", "label": "Label only", "online": "yes", "players": "many"},
    {"id": "s3", "map": "x\u0001y", "mods": "none"},
    "not a server"]})");
}

TEST(XmlEsc, Table) {
  // The NUL case passes its length, since a plain literal would end at the NUL.
  struct {
    std::string in, want;
  } cases[] = {
      {"a\"b&c<d>e'f", "a&quot;b&amp;c&lt;d&gt;e&apos;f"},
      {"line\nbreak\ttab\rcr", "line break tab cr"},
      {"bad\xFFz", "bad\xEF\xBF\xBDz"},
      {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},
      {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},
      {"caf\xC3\xA9 \xF0\x9F\x9A\x9C", "caf\xC3\xA9 \xF0\x9F\x9A\x9C"},
  };
  for (const auto& c : cases) EXPECT_EQ(xmlEsc(c.in), c.want) << c.in;
}

TEST(ServersXML, GoldenLayout) {
  auto servers = decodeServers(hubServers());
  // Four entries go in and three come out: the bare string is dropped, while objects with badly
  // typed fields stay.
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(serversXML(servers, 1700000000), *readFile(fs::path(OV_SOURCE_DIR) / "tests/fixtures/world/servers.xml"));
  EXPECT_EQ(serversXML({}, 5), "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\" ?>\n<servers at=\"5\">\n</servers>\n");
  EXPECT_TRUE(decodeServers(json("text")).empty());
  EXPECT_TRUE(decodeServers(json({{"servers", 5}})).empty());
}

TEST(WriteServersFile, FromTheHubIntoTheExchangeFolder) {
  testing::LauncherEnv env;
  fakehub::FakeHub hub;
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = hub.url();
  }
  hub.on("GET", "/api/world/servers", fakehub::Reply::json(hubServers()));
  writeServersFile();
  auto text = readFile(shell::vornFolder(env.game) / "servers.xml");
  ASSERT_TRUE(text);
  // Two spaces before "farm": \r and \n each become one space.
  EXPECT_NE(text->find("name=\"Tom &quot;&amp;&quot; Jerry  farm\""), std::string::npos);
  // a failing Hub keeps the previous file
  hub.on("GET", "/api/world/servers", fakehub::Reply::error(503, "busy"));
  EXPECT_THROW(writeServersFile(), std::exception);
  EXPECT_EQ(readFile(shell::vornFolder(env.game) / "servers.xml"), text);
}

TEST(WriteServersFile, NoGameFolderNoFetch) {
  testing::LauncherEnv env(false);
  fakehub::FakeHub hub;
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubURL = hub.url();
  }
  try {
    writeServersFile();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "no game folder");
  }
  // The missing folder must be noticed before the Hub is asked, so the count stays at zero.
  EXPECT_EQ(hub.count("GET", "/api/world/servers"), 0u);
}
}  // namespace
}  // namespace ov::world
