#include "media/music_routes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/route_test_util.h"
#include "media/library.h"
#include "media/services.h"
#include "media/songs.h"
#include "media/test_songs.h"
#include "media/watched.h"
#include "shell/state.h"

namespace ov::media {
namespace {
using namespace testsongs;
using nlohmann::json;
using http::testing::header;
using http::testing::serveCall;

struct Page {
  TempDir tmp;
  fs::path G = tmp.p / "game", dir = musicDir(G);
  http::Mux mux;
  explicit Page(bool withGame = true) {
    ::setenv("APPDATA", (tmp.p / "appdata").c_str(), 1);
    resetMusicState();
    setGame(withGame ? G : fs::path());
    musicRoutes(mux);
  }
  ~Page() {
    setGame({});
    resetMusicState();
  }
  static void setGame(const fs::path& g) {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    st.game = g.string();
    st.gameOK = !g.empty();
  }
  json call(const std::string& method, const std::string& target, const std::string& body = "", int want = 200) {
    http::Response res = serveCall(mux, method, target, body);
    EXPECT_EQ(res.status, want) << target << ": " << res.body;
    EXPECT_EQ(header(res, "Content-Type"), "application/json") << target;
    EXPECT_EQ(header(res, "Cache-Control"), "no-store") << target;
    return json::parse(res.body, nullptr, false);
  }
  // One upload with these parts: {field name, file name or none, content}.
  struct Part {
    std::string field, file, bytes;
    bool isFile = true;
  };
  http::Response upload(const std::vector<Part>& parts, bool close = true) {
    std::string body;
    for (const auto& p : parts) {
      body += "--bNd\r\nContent-Disposition: form-data; name=\"" + p.field + "\"";
      if (p.isFile) body += "; filename=\"" + p.file + "\"";
      body += "\r\n\r\n" + p.bytes + "\r\n";
    }
    if (close) body += "--bNd--\r\n";
    http::Request req;
    req.method = "POST";
    req.path = req.target = "/api/music/upload";
    req.remoteAddr = "127.0.0.1";
    req.headers.emplace("Host", "127.0.0.1:47321");
    req.headers.emplace("Content-Type", "multipart/form-data; boundary=bNd");
    req.body = close ? body : body.substr(0, body.size() - 2);
    http::Response res;
    mux.serve(req, res);
    return res;
  }
  json uploadJSON(const std::vector<Part>& parts, bool close = true) {
    http::Response res = upload(parts, close);
    EXPECT_EQ(res.status, 200) << res.body;
    return json::parse(res.body, nullptr, false);
  }
};

TEST(MusicPage, WithoutAGameFolder) {
  Page p(false);
  json st = p.call("GET", "/api/music");
  EXPECT_EQ(st["gameOK"], false);
  EXPECT_FALSE(st.contains("dir"));
  EXPECT_EQ(st["songs"], json::array());
  EXPECT_EQ(st["skipped"], nullptr);
  EXPECT_EQ(st["lastSync"], 0);
  EXPECT_EQ(st["folder"], "");
  const json noGame = {{"ok", false}, {"error", "Farming Simulator 25 folder not found"}};
  EXPECT_EQ(p.call("POST", "/api/music/sync"), noGame);
  EXPECT_EQ(p.call("POST", "/api/music/remove", R"({"file":"a.ogg"})"), noGame);
  EXPECT_EQ(p.uploadJSON({{"f", "a.ogg", vorbisSong({})}}), noGame);
  EXPECT_EQ(serveCall(p.mux, "GET", "/api/music/cover?f=covers/abc.png").status, 404);
}

TEST(MusicPage, PostRoutesRefuseOtherMethodsAndForeignPages) {
  Page p;
  for (const char* path : {"/api/music/folder", "/api/music/sync", "/api/music/upload", "/api/music/remove"}) {
    http::Response get = serveCall(p.mux, "GET", path);
    EXPECT_EQ(get.status, 403) << path;
    EXPECT_EQ(get.body, "no\n") << path;
    http::Response foreign = serveCall(p.mux, "POST", path, "{}", "https://evil.example");
    EXPECT_EQ(foreign.status, 403) << path;
  }
  EXPECT_EQ(p.call("POST", "/api/music/sync"), json({{"ok", true}, {"added", 0}, {"error", ""}}));
}

TEST(MusicPage, UploadAddsSkipsAndListsSongs) {
  Page p;
  json r = p.uploadJSON({
      {"note", "", "a text field first", false},
      {"f", "Artist - Title.ogg", vorbisSong({})},
      {"f", "C:\\Users\\me\\A?.ogg", vorbisSong({})},
      {"f", "A*.ogg", vorbisSong({})},
      {"f", "x.mp3", "ID3\x03junk"},
      {"f", "noise.ogg", "not a song"},
      {"f", ".", vorbisSong({})},
  });
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["added"], json({"Artist - Title.ogg", "A.ogg", "A (2).ogg"}));
  ASSERT_EQ(r["skipped"].size(), 2u) << r.dump();
  EXPECT_EQ(r["skipped"][0]["name"], "x.mp3");
  EXPECT_EQ(r["skipped"][0]["why"], "MP3: " + std::string(kFormatMessage));
  EXPECT_EQ(r["skipped"][1]["name"], "noise.ogg");
  EXPECT_TRUE(fileExists(p.dir / "Artist - Title.ogg"));
  const std::string tags = *readFile(p.dir / "tags.xml");
  EXPECT_NE(tags.find(R"(<song file="Artist - Title.ogg" title="Title" artist="Artist" secs="1" from="vorn" src="drop" added=")"),
            std::string::npos)
      << tags;

  // Again: still one entry for the song.
  EXPECT_EQ(p.uploadJSON({{"f", "Artist - Title.ogg", vorbisSong({})}})["added"], json({"Artist - Title.ogg"}));
  json st = p.call("GET", "/api/music");
  EXPECT_EQ(st["gameOK"], true);
  EXPECT_EQ(st["dir"], p.dir.string());
  ASSERT_EQ(st["songs"].size(), 3u);
  const json& song = st["songs"][2];
  EXPECT_EQ(song["file"], "Artist - Title.ogg");
  for (const char* key : {"file", "title", "artist", "album", "cover", "mix", "secs", "from", "src", "added", "gain", "lufs"})
    EXPECT_TRUE(song.contains(key)) << key;
  EXPECT_FALSE(song.contains("srcKey"));
  EXPECT_EQ(song.size(), 12u);
}

TEST(MusicPage, UploadLimitsAndBrokenForms) {
  Page p;
  std::vector<Page::Part> many;
  for (int i = 0; i < 201; i++) many.push_back({"f", "song " + std::to_string(i) + ".ogg", vorbisSong({})});
  json r = p.uploadJSON(many);
  EXPECT_EQ(r["added"].size(), 200u);
  EXPECT_EQ(r["skipped"], nullptr);
  EXPECT_FALSE(fileExists(p.dir / "song 200.ogg"));

  // A body cut inside its last part: the parts before it are kept, the cut one skipped.
  r = p.uploadJSON({{"f", "whole.ogg", vorbisSong({})}, {"f", "cut.ogg", vorbisSong({})}}, false);
  EXPECT_EQ(r["added"], json({"whole.ogg"}));
  EXPECT_EQ(r["skipped"], json::parse(R"([{"name":"cut.ogg","why":"bigger than 300 MB"}])"));

  http::Response notForm = serveCall(p.mux, "POST", "/api/music/upload", "x");
  EXPECT_EQ(notForm.status, 400);
  EXPECT_EQ(json::parse(notForm.body), json({{"ok", false}, {"error", "request Content-Type isn't multipart/form-data"}}));
}

TEST(MusicPage, WatchedFolderRoute) {
  Page p;
  const fs::path W = p.tmp.p / "my songs";
  fs::create_directories(W);
  writeFileAtomic(W / "Band - Tune.ogg", vorbisSong({}));

  EXPECT_EQ(p.call("POST", "/api/music/folder", "not json", 400)["ok"], false);
  // Quotes are trimmed before blanks: a blank after the closing quote keeps that quote.
  EXPECT_EQ(p.call("POST", "/api/music/folder", json({{"folder", "\"" + W.string() + "\" "}}).dump()),
            json({{"ok", false}, {"error", "that folder isn't there"}}));
  EXPECT_EQ(loadMusicCfg(), "");
  EXPECT_EQ(p.call("POST", "/api/music/folder", json({{"folder", "\"" + W.string() + "\""}}).dump()),
            json({{"ok", true}, {"added", 1}, {"error", ""}}));
  EXPECT_EQ(loadMusicCfg(), W.string());
  json st = p.call("GET", "/api/music");
  EXPECT_EQ(st["folder"], W.string());
  EXPECT_GT(st["lastSync"].get<int64_t>(), 0);
  EXPECT_EQ(st["songs"][0]["src"], "folder:Band - Tune.ogg");

  fs::remove(W / "Band - Tune.ogg");
  writeFileAtomic(W / "Other.wav", "RIFF junk");
  json sync = p.call("POST", "/api/music/sync");
  EXPECT_EQ(sync, json({{"ok", true}, {"added", 0}, {"error", ""}}));
  st = p.call("GET", "/api/music");
  EXPECT_EQ(st["songs"], json::array());
  ASSERT_TRUE(st["skipped"].is_array());
  EXPECT_EQ(st["skipped"][0]["name"], "Other.wav");

  // An empty folder clears the setting without a sync.
  EXPECT_EQ(p.call("POST", "/api/music/folder", R"({"folder":""})"), json({{"ok", true}}));
  EXPECT_EQ(loadMusicCfg(), "");
}

TEST(MusicPage, RemoveAndCovers) {
  Page p;
  p.uploadJSON({{"f", "Mine.ogg", vorbisSong({})}});
  {
    MusicLib lib = readMusicLib(p.dir);
    lib.put(MusicSong{.file = "Theirs.ogg", .title = "Theirs"});
    writeMusicLib(p.dir, lib);
    writeFileAtomic(p.dir / "Theirs.ogg", "x");
  }
  EXPECT_EQ(p.call("POST", "/api/music/remove", R"({"file":"Theirs.ogg"})"),
            json({{"ok", false}, {"error", "Ostrevane Vorn only removes songs it added"}}));
  EXPECT_EQ(p.call("POST", "/api/music/remove", R"({"file":"Mine.ogg"})"), json({{"ok", true}, {"error", ""}}));
  EXPECT_FALSE(fileExists(p.dir / "Mine.ogg"));
  EXPECT_TRUE(fileExists(p.dir / "Theirs.ogg"));

  fs::create_directories(p.dir / "covers");
  writeFileAtomic(p.dir / "covers" / "0123456789ab.png", "PNGDATA");
  writeFileAtomic(p.dir / "tags.png", "secret");
  fs::create_directories(p.dir / "mixes");
  writeFileAtomic(p.dir / "mixes" / "x.png", "mix");
  http::Response ok = serveCall(p.mux, "GET", "/api/music/cover?f=covers/0123456789ab.png");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(header(ok, "Content-Type"), "image/png");
  EXPECT_EQ(header(ok, "Cache-Control"), "max-age=3600");
  for (const char* f : {"covers/../tags.png", "mixes/x.png", "covers/abc.png", "covers/0123456789ab.jpg", "/covers/x.png"}) {
    http::Response no = serveCall(p.mux, "GET", std::string("/api/music/cover?f=") + f);
    EXPECT_EQ(no.status, 404) << f;
    EXPECT_EQ(no.body, "404 page not found\n") << f;
  }
}
}  // namespace
}  // namespace ov::media
