/*
 * Drives the shader cache through its HTTP routes, with a temporary game folder and a fake
 * platform whose home holds the Trash. The Cache fixture swaps the hook for the running game,
 * registers the routes and writes the game folder into the shared shell state; its destructor puts
 * hooks and state back. The tests check the JSON replies word for word and then the disk, since a
 * refused or failed clear must leave the files alone.
 */
#include "mods/shader_cache.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/route_test_util.h"
#include "mods/mod_list.h"
#include "mods/services.h"
#include "platform/fake_platform.h"
#include "platform/test_env.h"
#include "shell/desktop_helpers.h"
#include "shell/state.h"
namespace ov::mods {
namespace {
using nlohmann::json;

// The member order matters: the paths and the fake home need tmp, and the scoped backend needs
// fake, so they are also torn down in reverse. The saved hooks are copied before the constructor
// body or a test replaces them.
struct Cache {
  platform::testing::TempDir tmp;
  fs::path game = tmp.path() / "game";
  fs::path dir = game / "shader_cache";
  platform::FakeBackend fake{tmp.path() / "home"};
  platform::ScopedBackend use{fake};
  std::function<bool()> savedRunning = scGameRunning;
  shell::RecycleFn savedRecycle = shell::recycleFiles;
  bool running = false;
  http::Mux mux;
  Cache() {
    fs::create_directories(dir);
    fake.createFolders();
    scGameRunning = [this] { return running; };
    shaderCacheRoutes(mux);
    setGame(game.string());
  }
  ~Cache() {
    scGameRunning = savedRunning;
    shell::recycleFiles = savedRecycle;
    setGame("");
  }
  // The routes read the game folder from state shared by the whole process, hence the lock, and
  // hence the reset to "" in the destructor.
  static void setGame(const std::string& g) {
    std::scoped_lock l(shell::state().mu);
    shell::state().game = g;
    shell::state().gameOK = !g.empty();
  }
  // The upper-case extension makes each test using it also cover the case-insensitive match. Each
  // file has 1000 bytes, so three make 3000 bytes, shown as "3 KB".
  void files(int n, const std::string& ext = ".SHARC") {
    for (int i = 0; i < n; ++i) writeFileAtomic(dir / ("s" + std::to_string(i) + ext), std::string(1000, 'x'));
  }
  // Goes through the route and not scClear directly, so reading the body and wrapping errors as
  // JSON are covered too.
  json clear(const std::string& body) {
    return json::parse(http::testing::serveCall(mux, "POST", "/api/shadercache/clear", body).body);
  }
  int left() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += scIsCacheFile(e.path().filename().string());
    return n;
  }
};

// Kilobytes round up (1025 gives "2 KB", 1048575 gives "1024 KB"), while megabytes round down: one
// byte short of a gigabyte is still "1023 MB". Gigabytes get one decimal.
TEST(MpHuman, Table) {
  struct {
    int64_t n;
    const char* want;
  } cases[] = {{0, "0 KB"}, {1, "1 KB"}, {1024, "1 KB"}, {1025, "2 KB"}, {1048575, "1024 KB"}, {1048576, "1 MB"},
               {1073741823, "1023 MB"}, {1073741824, "1.0 GB"}, {int64_t(2.5 * 1073741824.0), "2.5 GB"}};
  for (const auto& c : cases) EXPECT_EQ(mpHuman(c.n), c.want) << c.n;
}

TEST(ShaderCache, ListingFilesAndOthers) {
  Cache c;
  Cache::setGame("");
  auto none = json::parse(http::testing::serveGet(c.mux, "/api/shadercache").body);
  // There is no "other" key at all here: it is left out when there is nothing to name.
  EXPECT_EQ(none, json::parse(R"({"found":false,"dir":"","files":0,"size":0,"running":false})"));

  Cache::setGame(c.game.string());
  c.files(3);
  fs::create_directories(c.dir / "sub");
  platform::testing::TempDir outside;
  writeFileAtomic(outside.path() / "elsewhere.sharc", "x");
  // The link has a cache file's name and points to a real one outside. It must be named under
  // "other" and add nothing to the count or the size.
  fs::create_symlink(outside.path() / "elsewhere.sharc", c.dir / "link.sharc");
  c.running = true;
  auto res = http::testing::serveGet(c.mux, "/api/shadercache");
  EXPECT_EQ(http::testing::header(res, "Cache-Control"), "no-store");
  auto j = json::parse(res.body);
  EXPECT_TRUE(j["found"]);
  EXPECT_EQ(j["dir"], c.dir.string());
  EXPECT_EQ(j["files"], 3);
  EXPECT_EQ(j["size"], 3000);
  std::vector<std::string> other = j["other"];
  // A directory is read in no fixed order, so the names are sorted before comparing.
  std::sort(other.begin(), other.end());
  EXPECT_EQ(other, (std::vector<std::string>{"link.sharc", "sub"})) << "a link is no cache file";
  EXPECT_TRUE(j["running"]);

  // With "sub" and the link this makes 27 other entries, of which 20 are kept.
  for (int i = 0; i < 25; ++i) fs::create_directories(c.dir / ("d" + std::to_string(i)));
  EXPECT_EQ(scScan(c.game.string()).Other.size(), 20u);
}

TEST(ShaderCache, ClearIntoTheTrash) {
  Cache c;
  c.files(3);
  writeFileAtomic(c.dir / "keep.txt", "k");
  auto j = c.clear(R"({"mode":"recycle"})");
  EXPECT_EQ(j, json::parse(R"({"ok":true,"result":"Moved the shader cache (3 KB) to the Recycle Bin. The game builds a new one on the next start, so that start takes a bit longer."})"));
  EXPECT_EQ(c.left(), 0);
  EXPECT_TRUE(fs::exists(c.dir / "keep.txt"));
  // A desktop Trash keeps the file under "files" and a ".trashinfo" record of the same name under
  // "info"; both must be there for a file to be restorable.
  const fs::path trash = c.tmp.path() / "home" / ".local" / "share" / "Trash";
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(fs::exists(trash / "files" / ("s" + std::to_string(i) + ".SHARC")));
    EXPECT_TRUE(fs::exists(trash / "info" / ("s" + std::to_string(i) + ".SHARC.trashinfo")));
  }
  // A body that isn't JSON counts as no mode and still gets a normal answer. The remaining
  // "keep.txt" doesn't make the cache non-empty.
  EXPECT_EQ(c.clear("not json"), json::parse(R"({"ok":true,"result":"The shader cache is already empty."})"));
}

TEST(ShaderCache, RefusedTrashDeleteModeAndRefusals) {
  Cache c;
  c.files(2);
  shell::recycleFiles = [](const std::vector<fs::path>&) { throw Error("the Recycle Bin didn't take the files"); };
  // The Trash's own error text is replaced by the fixed one of ScNeedDelete, and needDelete tells
  // the page to offer deleting.
  EXPECT_EQ(c.clear("{}"), json::parse(R"({"ok":false,"needDelete":true,"error":"Windows couldn't move the files to the Recycle Bin."})"));
  EXPECT_EQ(c.left(), 2) << "a refused trash never deletes by itself";

  EXPECT_EQ(c.clear(R"({"mode":"wipe"})"), json::parse(R"({"ok":false,"error":"bad request"})"));
  EXPECT_EQ(c.left(), 2);
  c.running = true;
  // The running game blocks every mode, also the empty one that stands for "recycle".
  for (const char* mode : {"", "recycle", "delete"})
    EXPECT_EQ(c.clear(json{{"mode", mode}}.dump())["error"], "close Farming Simulator 25 first: it uses the shader cache while it runs");
  EXPECT_EQ(c.left(), 2);
  c.running = false;

  // one file that can't be deleted: the others go, the message counts them
  auto saved = scRemoveFile;
  // Fails for "s1.SHARC" alone and passes the rest to the real remover, so one file of two goes.
  scRemoveFile = [&](const fs::path& p) { return p.filename() != "s1.SHARC" && saved(p); };
  EXPECT_EQ(c.clear(R"({"mode":"delete"})")["error"], "cleared 1 of 2 cache files; the rest are in use (is the game still closing?)");
  scRemoveFile = saved;
  EXPECT_EQ(c.left(), 1);
  // Writes "s0" anew and overwrites the "s1" left from before, so there are two files again: 2000
  // bytes, shown as "2 KB".
  c.files(2);
  EXPECT_EQ(c.clear(R"({"mode":"delete"})"),
            json::parse(R"({"ok":true,"result":"Cleared the shader cache (2 KB). The game builds a new one on the next start, so that start takes a bit longer."})"));
  EXPECT_EQ(c.left(), 0);

  Cache::setGame("");
  EXPECT_EQ(c.clear("{}")["error"], "Ostrevane Vorn hasn't found your game folder yet. Start the game once with Ostrevane, or set it under Settings.");
  // Clearing changes files, so the route's POST rule turns a plain GET away.
  EXPECT_EQ(http::testing::serveGet(c.mux, "/api/shadercache/clear").status, 403);
}

TEST(ShaderCache, ALinkedCacheFolderIsNotTouched) {
  Cache c;
  platform::testing::TempDir outside;
  writeFileAtomic(outside.path() / "a.sharc", "x");
  // The real folder has to go first, since the link takes its place under the same name.
  fs::remove_all(c.dir);
  fs::create_directory_symlink(outside.path(), c.dir);
  EXPECT_FALSE(scScan(c.game.string()).Found);
  // Uses "delete" because that mode would remove files for good; the linked folder counts as not
  // found, so there is nothing to clear.
  EXPECT_EQ(c.clear(R"({"mode":"delete"})")["result"], "The shader cache is already empty.");
  EXPECT_TRUE(fs::exists(outside.path() / "a.sharc"));
}
}  // namespace
}  // namespace ov::mods
