/*
 * Runs the music routes and the station import through a real Mux, without a network, against a
 * temporary game folder. Each test builds a Page, which points the process-wide shell state at
 * that folder and puts it back afterwards, then sends requests and checks both the replies and the
 * files on disk. The exact JSON, the error words and the stored names are compared, so a change to
 * them in the routes shows up here. The stations are posted with an Origin header, the uploads
 * without one.
 */
#include "media/music_routes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/route_test_util.h"
#include "media/library.h"
#include "media/mix_station.h"
#include "media/services.h"
#include "media/songs.h"
#include "media/test_songs.h"
#include "media/watched.h"
#include "shell/state.h"
#include "shell/tables.h"

namespace ov::media {
namespace {
using namespace testsongs;
using nlohmann::json;
using http::testing::header;
using http::testing::serveCall;

// The members depend on their order: G and dir are built from tmp, so tmp has to come first, and
// it is destroyed last, after the destructor body has reset the state.
struct Page {
  TempDir tmp;
  fs::path G = tmp.p / "game", dir = musicDir(G);
  http::Mux mux;
  // APPDATA is pointed into the temporary folder before the state is reset and the routes are
  // registered. The game folder itself is not created here, only named in the state.
  explicit Page(bool withGame = true) {
    ::setenv("APPDATA", (tmp.p / "appdata").c_str(), 1);
    resetMusicState();
    setGame(withGame ? G : fs::path());
    musicRoutes(mux);
  }
  // The shell state outlives the Page, so a Hub or game left in it would leak into the next test.
  ~Page() {
    setHub("");
    setGame({});
    resetMusicState();
  }
  static void setHub(const std::string& url) {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    st.cfg.HubURL = url;
  }
  static void setGame(const fs::path& g) {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    st.game = g.string();
    // Mirrors what the routes look at: an empty path means no game, and musicGame then reports ok
    // as false whatever the folder says.
    st.gameOK = !g.empty();
  }
  // For JSON replies only, since it checks the two headers musicJSON sets; refusals in plain text
  // go through serveCall. A body that does not parse gives a discarded value instead of an
  // exception, so the comparison in the test fails and names the case.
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
    // False leaves out the filename, which makes the part a plain text field such as "meta".
    bool isFile = true;
  };
  // A multipart post to the path, from the page of that origin ("" for none).
  http::Response form(const std::string& path, const std::vector<Part>& parts, const std::string& origin = "",
                      bool close = true) {
    std::string body;
    for (const auto& p : parts) {
      body += "--bNd\r\nContent-Disposition: form-data; name=\"" + p.field + "\"";
      if (p.isFile) body += "; filename=\"" + p.file + "\"";
      body += "\r\n\r\n" + p.bytes + "\r\n";
    }
    if (close) body += "--bNd--\r\n";
    http::Request req;
    req.method = "POST";
    req.path = req.target = path;
    req.remoteAddr = "127.0.0.1";
    req.headers.emplace("Host", "127.0.0.1:47321");
    req.headers.emplace("Content-Type", "multipart/form-data; boundary=bNd");
    // "" sends no Origin header at all, which differs from sending an empty one.
    if (!origin.empty()) req.headers.emplace("Origin", origin);
    // Without the closing line the body would still end in the line break that follows the last
    // part. Dropping those two bytes ends it right after the content, so the reader never sees
    // that part's end and it stays not whole.
    req.body = close ? body : body.substr(0, body.size() - 2);
    http::Response res;
    mux.serve(req, res);
    return res;
  }
  http::Response upload(const std::vector<Part>& parts, bool close = true) {
    return form("/api/music/upload", parts, "", close);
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
  // null, not [], is what the route sends for no skips.
  EXPECT_EQ(st["skipped"], nullptr);
  EXPECT_EQ(st["lastSync"], 0);
  EXPECT_EQ(st["folder"], "");
  const json noGame = {{"ok", false}, {"error", "Farming Simulator 25 folder not found"}};
  EXPECT_EQ(p.call("POST", "/api/music/sync"), noGame);
  EXPECT_EQ(p.call("POST", "/api/music/remove", R"({"file":"a.ogg"})"), noGame);
  EXPECT_EQ(p.uploadJSON({{"f", "a.ogg", vorbisSong({})}}), noGame);
  // This route answers a missing game with a plain 404 and not with the JSON error of the others.
  EXPECT_EQ(serveCall(p.mux, "GET", "/api/music/cover?f=covers/abc.png").status, 404);
}

// These refusals come from the route rule and not from the handlers: a GET gets 403 and "no", and
// so does a post from another page's origin get 403.
TEST(MusicPage, PostRoutesRefuseOtherMethodsAndForeignPages) {
  Page p;
  for (const char* path : {"/api/music/folder", "/api/music/sync", "/api/music/upload", "/api/music/remove"}) {
    http::Response get = serveCall(p.mux, "GET", path);
    EXPECT_EQ(get.status, 403) << path;
    EXPECT_EQ(get.body, "no\n") << path;
    http::Response foreign = serveCall(p.mux, "POST", path, "{}", "https://evil.example");
    EXPECT_EQ(foreign.status, 403) << path;
  }
  // A post without an Origin passes the same rule. No folder is watched, so it succeeds with
  // nothing added.
  EXPECT_EQ(p.call("POST", "/api/music/sync"), json({{"ok", true}, {"added", 0}, {"error", ""}}));
}

TEST(MusicPage, UploadAddsSkipsAndListsSongs) {
  Page p;
  // Seven parts go in: three are added, two are skipped with a reason, and the text field and "."
  // vanish without an entry because neither has a usable file name.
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
  // The second and third names both become "A.ogg" once the path and the characters ? and * are
  // gone, so the later one gets a number instead of replacing the first.
  EXPECT_EQ(r["added"], json({"Artist - Title.ogg", "A.ogg", "A (2).ogg"}));
  ASSERT_EQ(r["skipped"].size(), 2u) << r.dump();
  EXPECT_EQ(r["skipped"][0]["name"], "x.mp3");
  EXPECT_EQ(r["skipped"][0]["why"], "MP3: " + std::string(kFormatMessage));
  EXPECT_EQ(r["skipped"][1]["name"], "noise.ogg");
  EXPECT_TRUE(fileExists(p.dir / "Artist - Title.ogg"));
  const std::string tags = *readFile(p.dir / "tags.xml");
  // The file name "Artist - Title.ogg" is split into artist and title, and src="drop" records that
  // the song came by upload.
  EXPECT_NE(tags.find(R"(<song file="Artist - Title.ogg" title="Title" artist="Artist" secs="1" from="vorn" src="drop" added=")"),
            std::string::npos)
      << tags;

  // Again: still one entry for the song.
  EXPECT_EQ(p.uploadJSON({{"f", "Artist - Title.ogg", vorbisSong({})}})["added"], json({"Artist - Title.ogg"}));
  json st = p.call("GET", "/api/music");
  EXPECT_EQ(st["gameOK"], true);
  EXPECT_EQ(st["dir"], p.dir.string());
  // Three and not four: the second upload of "Artist - Title.ogg" replaced its entry, unlike the
  // two different songs that met at "A.ogg".
  ASSERT_EQ(st["songs"].size(), 3u);
  const json& song = st["songs"][2];
  EXPECT_EQ(song["file"], "Artist - Title.ogg");
  for (const char* key : {"file", "title", "artist", "album", "cover", "mix", "secs", "from", "src", "added", "gain", "lufs"})
    EXPECT_TRUE(song.contains(key)) << key;
  EXPECT_FALSE(song.contains("srcKey"));
  // Together with the list of keys above this pins the set exactly, so a new key in songJSON fails
  // here.
  EXPECT_EQ(song.size(), 12u);
}

TEST(MusicPage, UploadLimitsAndBrokenForms) {
  Page p;
  std::vector<Page::Part> many;
  // Numbered from 0, so part 201 is "song 200.ogg". The limit stops the reading there: it is
  // neither added nor listed as skipped.
  for (int i = 0; i < 201; i++) many.push_back({"f", "song " + std::to_string(i) + ".ogg", vorbisSong({})});
  json r = p.uploadJSON(many);
  EXPECT_EQ(r["added"].size(), 200u);
  EXPECT_EQ(r["skipped"], nullptr);
  EXPECT_FALSE(fileExists(p.dir / "song 200.ogg"));

  // A body cut inside its last part: the parts before it are kept, the cut one skipped.
  r = p.uploadJSON({{"f", "whole.ogg", vorbisSong({})}, {"f", "cut.ogg", vorbisSong({})}}, false);
  EXPECT_EQ(r["added"], json({"whole.ogg"}));
  // A part without its end gets the same words as one over the size limit, because upload tests
  // both in one condition.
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
  // A refused folder must not reach the settings; the check comes before the save.
  EXPECT_EQ(loadMusicCfg(), "");
  // Setting the folder runs a sync at once, hence the count of 1 without a call to the sync route.
  EXPECT_EQ(p.call("POST", "/api/music/folder", json({{"folder", "\"" + W.string() + "\""}}).dump()),
            json({{"ok", true}, {"added", 1}, {"error", ""}}));
  EXPECT_EQ(loadMusicCfg(), W.string());
  json st = p.call("GET", "/api/music");
  EXPECT_EQ(st["folder"], W.string());
  EXPECT_GT(st["lastSync"].get<int64_t>(), 0);
  // The src of a watched song holds its name in the folder, where an uploaded one has "drop".
  EXPECT_EQ(st["songs"][0]["src"], "folder:Band - Tune.ogg");

  // The song leaves the watched folder and an unusable file appears, so one sync has to show both
  // effects: the song goes from the list, and the .wav is reported as skipped.
  fs::remove(W / "Band - Tune.ogg");
  writeFileAtomic(W / "Other.wav", "RIFF junk");
  json sync = p.call("POST", "/api/music/sync");
  EXPECT_EQ(sync, json({{"ok", true}, {"added", 0}, {"error", ""}}));
  st = p.call("GET", "/api/music");
  EXPECT_EQ(st["songs"], json::array());
  // The sync reply has no room for skips, which is why they are read from the status route.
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
    // Put into the list by hand, without src or from, the way a song from elsewhere would look.
    // Removal has to refuse it and leave its file alone.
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
  // This file and "mixes/x.png" below really exist, so their 404 can only come from the name
  // checks and not from a missing file.
  writeFileAtomic(p.dir / "tags.png", "secret");
  fs::create_directories(p.dir / "mixes");
  writeFileAtomic(p.dir / "mixes" / "x.png", "mix");
  http::Response ok = serveCall(p.mux, "GET", "/api/music/cover?f=covers/0123456789ab.png");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(header(ok, "Content-Type"), "image/png");
  EXPECT_EQ(header(ok, "Cache-Control"), "max-age=3600");
  // Each name breaks a different rule or names no file: the first climbs out of covers, the second
  // has the wrong folder, the .jpg the wrong ending, and the last starts with a slash.
  for (const char* f : {"covers/../tags.png", "mixes/x.png", "covers/abc.png", "covers/0123456789ab.jpg", "/covers/x.png"}) {
    http::Response no = serveCall(p.mux, "GET", std::string("/api/music/cover?f=") + f);
    EXPECT_EQ(no.status, 404) << f;
    EXPECT_EQ(no.body, "404 page not found\n") << f;
  }
}

TEST(MixStation, OriginRule) {
  shell::Config cfg;
  // Capitals and a closing slash are there on purpose: the setting has to match however the user
  // typed it.
  cfg.HubURL = "https://Hub.Example.org/";
  // The same host on another port counts as another origin, so cases one to three fail against
  // this one and the :8443 case passes only here.
  shell::Config ported;
  ported.HubURL = "https://hub.example.org:8443";
  struct Case {
    std::string origin;
    bool ok, okPorted;
  } cases[] = {
      {"https://hub.example.org", true, false},
      {" HTTPS://HUB.example.org/some/path?q ", true, false},
      {"https://me@hub.example.org", true, false},
      {"https://hub.example.org:8443", false, true},
      {"http://hub.example.org", false, false},
      {"ftp://hub.example.org", false, false},
      {"https://evil.example", false, false},
      {"https://", false, false},
      {"null", false, false},
      {"", false, false},
      {std::string(kFamilySite), true, true},
      {"http://localhost:47321", true, true},
      {"http://" + shell::listenAddr(), true, true},
      {"http://localhost:1", false, false},  // another program's port
  };
  // Each origin is tried against both settings; the second column differs only where the Hub's
  // port decides. The family site and this program's own address pass with either.
  for (const auto& c : cases) {
    EXPECT_EQ(musicOriginOK(c.origin, cfg), c.ok) << c.origin;
    EXPECT_EQ(musicOriginOK(c.origin, ported), c.okPorted) << c.origin;
  }
  // Without a Hub in the settings its address must not match by accident, for example through an
  // empty host.
  EXPECT_FALSE(musicOriginOK("https://hub.example.org", shell::Config{})) << "no Hub set";
}

TEST(MixStation, PreflightAndForeignPages) {
  Page p;
  p.setHub("https://hub.example.org");
  http::Request pre;
  pre.method = "OPTIONS";
  pre.path = pre.target = "/api/music/mix";
  pre.headers.emplace("Origin", "https://hub.example.org");
  // A browser asks this before a public page may reach a local address; the answer below has to
  // carry the matching Allow header or the post is never sent.
  pre.headers.emplace("Access-Control-Request-Private-Network", "true");
  http::Response res;
  p.mux.serve(pre, res);
  EXPECT_EQ(res.status, 204);
  EXPECT_EQ(header(res, "Access-Control-Allow-Origin"), "https://hub.example.org");
  EXPECT_EQ(header(res, "Access-Control-Allow-Private-Network"), "true");
  EXPECT_EQ(header(res, "Access-Control-Allow-Methods"), "POST");
  EXPECT_EQ(header(res, "Vary"), "Origin");

  // emplace adds and does not overwrite, so the old Origin has to go first.
  pre.headers.erase("Origin");
  pre.headers.emplace("Origin", "https://evil.example");
  http::Response no;
  p.mux.serve(pre, no);
  EXPECT_EQ(no.status, 403);
  EXPECT_EQ(json::parse(no.body)["error"],
            "Ostrevane Vorn only takes stations from OV Razaz Uvure on your own Ostrevane Hub (https://hub.example.org)");
  // Without these headers the browser does not let the refused page go on to the post or read the
  // reply.
  for (const char* h : {"Access-Control-Allow-Origin", "Access-Control-Allow-Private-Network", "Vary"})
    EXPECT_EQ(header(no, h), "") << h;
  // The origin is right and only the method is wrong, so the answer is 405, where the routes under
  // the post rule say 403.
  http::Response get = serveCall(p.mux, "GET", "/api/music/mix", "", "https://hub.example.org");
  EXPECT_EQ(get.status, 405);
  EXPECT_EQ(get.body, "no\n");
}

TEST(MixStation, StoredWithItsSongListAndSentAgain) {
  Page p;
  const std::string hub = "https://hub.example.org";
  p.setHub(hub);
  const std::string station = vorbisSong({}, 44100 * 100);  // 100 s
  const std::string cover = pngOf(20, 10, p.tmp.p), tiny = pngOf(4, 4, p.tmp.p);
  // A length of 0 makes the import take the length from the station, 100 s. Of the seven songs
  // three are kept: "Two" ends 0.5 s past the station and stays, "far past the end" is 1.5 s over
  // and goes, as do those with no duration, a negative start or a start that is no number. "c9"
  // names no part, so "Two" stays without a cover.
  const json meta = {{"name", "X"},
                     {"length", 0},
                     {"songs",
                      {{{"start", 0}, {"end", 40.25}, {"title", "One"}, {"artist", "A"}, {"album", "L"}, {"cover", "c0"}},
                       {{"start", 40.25}, {"end", 100.5}, {"title", "Two"}, {"artist", "B"}, {"cover", "c9"}},
                       {{"start", 50}, {"end", 101.5}, {"title", "far past the end"}},
                       {{"start", 7}, {"end", 7}, {"title", "empty"}},
                       {{"start", -1}, {"end", 3}, {"title", "before the start"}},
                       {{"start", "x"}, {"end", 3}, {"title", "no number"}},
                       {{"start", 1}, {"end", 2}, {"title", "Tiny"}, {"cover", "c1"}}}}};
  std::vector<Page::Part> form = {{"meta", "", meta.dump(), false},
                                  {"c0", "c.png", cover},
                                  {"c1", "t.png", tiny},
                                  {"ogg", "x.ogg", station}};
  http::Response res = p.form("/api/music/mix", form, hub);
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(header(res, "Access-Control-Allow-Origin"), hub);
  // "songs" counts what was sent, 7, and not the three that end up in the list.
  EXPECT_EQ(json::parse(res.body), json({{"ok", true}, {"file", "Razaz Uvure - X.ogg"}, {"songs", 7}}));
  EXPECT_EQ(*readFile(p.dir / "Razaz Uvure - X.ogg"), station);
  MusicLib lib = readMusicLib(p.dir);
  ASSERT_EQ(lib.songs.size(), 1u);
  const MusicSong s = lib.songs[0];
  // Compares only the length, since the twelve characters of the name are not fixed here.
  ASSERT_EQ(s.cover.size(), std::string("covers/0123456789ab.png").size()) << s.cover;
  EXPECT_TRUE(fileExists(p.dir / s.cover));
  EXPECT_EQ(s.title, "X");
  EXPECT_EQ(s.artist, "Razaz Uvure");
  // The id is written out here and in the path below, so a change in how it is made fails this
  // test.
  EXPECT_EQ(s.mix, "mixes/c032adc1ff.xml");
  EXPECT_EQ(s.secs, 100);
  EXPECT_EQ(s.from, "vorn");
  EXPECT_EQ(s.src, "radiomaker");
  // The songs stand in the order sent, not by start time: "Tiny" begins at 1 s but comes last. An
  // empty album or cover leaves its attribute out, while an empty artist is still written. "Tiny"
  // has no cover because its 4 by 4 picture was not taken.
  EXPECT_EQ(*readFile(p.dir / "mixes" / "c032adc1ff.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<ovRadioTracklist version=\"1\">\n"
            "  <station index=\"1\" file=\"Razaz Uvure - X.ogg\" title=\"X\" length=\"100\">\n"
            "    <song start=\"0.000\" end=\"40.250\" title=\"One\" artist=\"A\" album=\"L\" cover=\"" + s.cover + "\"></song>\n"
            "    <song start=\"40.250\" end=\"100.500\" title=\"Two\" artist=\"B\"></song>\n"
            "    <song start=\"1.000\" end=\"2.000\" title=\"Tiny\" artist=\"\"></song>\n"
            "  </station>\n"
            "</ovRadioTracklist>");

  // Sent again under the same name: the same file, list and entry, with the new content.
  const std::string longer = vorbisSong({}, 44100 * 200);
  // The station now lasts 200 s but the post says 150.0004, and the entry below gets 150: a given
  // length wins over the measured one. No songs are sent, so the entry loses its cover.
  form = {{"meta", "", json({{"name", "X"}, {"length", 150.0004}}).dump(), false}, {"ogg", "x.ogg", longer}};
  res = p.form("/api/music/mix", form, hub);
  EXPECT_EQ(json::parse(res.body)["file"], "Razaz Uvure - X.ogg");
  lib = readMusicLib(p.dir);
  ASSERT_EQ(lib.songs.size(), 1u);
  EXPECT_EQ(lib.songs[0].secs, 150);
  EXPECT_EQ(lib.songs[0].cover, "");
  EXPECT_EQ(*readFile(p.dir / "Razaz Uvure - X.ogg"), longer);
  EXPECT_TRUE(fileExists(p.dir / s.cover)) << "covers of the first version stay";

  // An uploaded song holds the station's name: the station takes its id into its name.
  p.uploadJSON({{"f", "Razaz Uvure - Y.ogg", vorbisSong({})}});
  form = {{"meta", "", R"({"name":"Y"})", false}, {"ogg", "y.ogg", station}};
  EXPECT_EQ(json::parse(p.form("/api/music/mix", form, hub).body)["file"], "Razaz Uvure - Y 23eb4d3f41.ogg");
  // The X station, the uploaded Y and the Y station: the upload was not overwritten.
  EXPECT_EQ(readMusicLib(p.dir).songs.size(), 3u);
  // No name at all.
  form = {{"ogg", "y.ogg", station}};
  // With no meta part the station gets a default name, which also gives it an id of its own for
  // the list file checked next.
  EXPECT_EQ(json::parse(p.form("/api/music/mix", form, hub).body)["file"], "Razaz Uvure - Razaz Uvure station.ogg");
  EXPECT_TRUE(fileExists(p.dir / "mixes" / "a17c9dc493.xml"));
}

TEST(MixStation, CoverPartsStopAt64MiB) {
  Page p;
  const std::string hub = "https://hub.example.org";
  p.setHub(hub);
  // The only song asks for "c8", the part that is sent alone first and then behind the eight large
  // ones.
  const json meta = {{"name", "Big"}, {"songs", {{{"start", 0}, {"end", 1}, {"title", "S"}, {"cover", "c8"}}}}};
  std::vector<Page::Part> form = {{"meta", "", meta.dump(), false}, {"ogg", "x.ogg", vorbisSong({})},
                                  {"c8", "c.png", pngOf(16, 16, p.tmp.p)}};
  ASSERT_EQ(p.form("/api/music/mix", form, hub).status, 200);
  EXPECT_NE(readMusicLib(p.dir).songs.at(0).cover, "") << "the cover alone is kept";
  // Eight full cover parts before it use up the 64 MiB: the ninth is dropped.
  form.pop_back();
  // 8 << 20 is 8388608 bytes, 8 MiB, and eight of them make 64 MiB exactly. They are no pictures
  // and no song names them, yet they count, so the limit goes by bytes received.
  for (int i = 0; i < 8; i++) form.push_back({"c" + std::to_string(i), "junk", std::string(8 << 20, 'j')});
  form.push_back({"c8", "c.png", pngOf(16, 16, p.tmp.p)});
  ASSERT_EQ(p.form("/api/music/mix", form, hub).status, 200);
  // The station itself is stored with status 200; only the cover is missing. The name is the same
  // as before, so this is the entry that had a cover a moment ago.
  EXPECT_EQ(readMusicLib(p.dir).songs.at(0).cover, "");
}

TEST(MixStation, Refusals) {
  const std::string hub = "https://hub.example.org";
  const std::string station = vorbisSong({});
  json many = json::array();
  // The station lasts 1 s, so nearly all of these songs would be dropped as lying past its end.
  // The refusal goes by the number sent, not the number kept.
  for (int i = 0; i < 2001; i++) many.push_back({{"start", i}, {"end", i + 1}});
  // Well-formed Ogg pages with an Opus header, so the refusal depends on the codec and not on a
  // broken container.
  const std::string opus = join(oggPages({"OpusHead\x01\x02", "OpusTags" + commentBlock({})}, 1, 10, 48000));
  // A form that cannot be used gets 400; a form in order whose content is refused gets 200 with
  // "ok": false.
  struct Case {
    std::string what;
    std::vector<Page::Part> parts;
    int status;
    std::string error;
  } cases[] = {
      {"meta not JSON", {{"meta", "", "{not json", false}, {"ogg", "x.ogg", station}}, 400, "bad song list"},
      {"meta not an object", {{"meta", "", "[1]", false}, {"ogg", "x.ogg", station}}, 400, "bad song list"},
      {"no station", {{"meta", "", "{}", false}}, 400, "no station file"},
      {"an empty station", {{"ogg", "x.ogg", ""}}, 400, "no station file"},
      {"Opus", {{"ogg", "x.ogg", opus}}, 200, "the station has to be an Ogg Vorbis file"},
      {"not a song", {{"ogg", "x.ogg", "junk"}}, 200, "the station has to be an Ogg Vorbis file"},
      {"2001 songs", {{"meta", "", json({{"name", "M"}, {"songs", many}}).dump(), false}, {"ogg", "x.ogg", station}}, 200,
       "too many songs"},
  };
  for (const auto& c : cases) {
    // A fresh Page for each case, so the missing tags.xml below shows that this very refusal
    // stored nothing.
    Page p;
    p.setHub(hub);
    http::Response res = p.form("/api/music/mix", c.parts, hub);
    EXPECT_EQ(res.status, c.status) << c.what;
    EXPECT_EQ(json::parse(res.body, nullptr, false), json({{"ok", false}, {"error", c.error}})) << c.what;
    EXPECT_FALSE(fs::exists(p.dir / "tags.xml")) << c.what;
  }
  Page p;
  p.setHub(hub);
  p.setGame({});
  EXPECT_EQ(json::parse(p.form("/api/music/mix", {{"ogg", "x.ogg", station}}, hub).body)["error"],
            "Ostrevane Vorn can't find your Farming Simulator 25 folder. Set it in Ostrevane Vorn > Settings.");
  // The game is set again so that the next request gets as far as the form check instead of
  // stopping at the missing folder.
  p.setGame(p.G);
  http::Response notForm = serveCall(p.mux, "POST", "/api/music/mix", "x", hub);
  EXPECT_EQ(notForm.status, 400);
  EXPECT_EQ(json::parse(notForm.body)["error"], "request Content-Type isn't multipart/form-data");
}
}  // namespace
}  // namespace ov::media
