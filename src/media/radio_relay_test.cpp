/*
 * Plays radio stations through the real relay on loopback and compares what arrives with what was
 * sent. A play makes the engine hand its own stream address to the fake player, whose thread
 * fetches it from the relay's server; the handler there fetches the fake station, strips the
 * titles and passes the audio on. Errors come back through the engine's snapshot, bytes through
 * the player. Both change on other threads, so the tests poll the snapshot and join the player
 * before they compare its bytes.
 */
#include "media/radio_relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/http_client.h"
#include "media/radio_test_util.h"
#include "media/services.h"

namespace ov::media {
namespace {
using namespace radiotest;

// A radio station on loopback: an ICY stream (interval 16000, a title in every block, a
// checkable byte pattern), endless, ending after 100,000 audio bytes or after 250 times
// that (more than any body cap of the HTTP client), and the
// playlists and pages a station directory may point at.
struct Station {
  http::Mux mux;
  std::unique_ptr<http::Server> srv;
  std::thread th;
  std::atomic<int> hits{0};
  std::atomic<bool> quit{false};
  std::string audio;
  static constexpr size_t kMetaint = 16000;
  static constexpr size_t kLongPasses = 250;

  Station() {
    // The i / 251 term shifts the pattern by one every 251 bytes, so it doesn't repeat every 256:
    // byte 0 is 0, byte 256 is 1. Lost or swapped pieces then fail a comparison.
    for (size_t i = 0; i < 100000; ++i) audio.push_back(char((i * 7 + i / 251) & 0xFF));
    mux.handle("/live", [this](const http::Request& req, http::Response& res) { stream(req, res, 1); });
    mux.handle("/long", [this](const http::Request& req, http::Response& res) { stream(req, res, kLongPasses); });
    mux.handle("/endless", [this](const http::Request& req, http::Response& res) { stream(req, res, 0); });
    auto page = [this](int status, std::string type, std::string body) {
      return [this, status, type, body](const http::Request&, http::Response& res) {
        ++hits;
        res.status = status;
        res.send(type, body);
      };
    };
    // The playlist's text needs the port, so the server binds before the routes below are added,
    // and its thread starts after the last of them.
    srv = std::make_unique<http::Server>(mux.handler());
    EXPECT_TRUE(srv->bind("127.0.0.1:0"));
    const std::string base = "http://127.0.0.1:" + std::to_string(srv->port());
    mux.handle("/list.pls", page(200, "audio/x-scpls", "[playlist]\nNumberOfEntries=1\nFile1=" + base + "/live\n"));
    mux.handle("/hls.m3u8", page(200, "application/vnd.apple.mpegurl", "#EXTM3U\n#EXT-X-VERSION:3\nseg.ts\n"));
    mux.handle("/empty.pls", page(200, "text/plain", "[playlist]\n"));
    mux.handle("/page", page(200, "text/html; charset=utf-8", "<html></html>"));
    mux.handle("/served.m3u", page(200, "audio/mpeg", "audio"));
    mux.handle("/missing", page(404, "text/plain", "no"));
    th = std::thread([this] { srv->run(); });
  }
  ~Station() {
    // Set before the stop so that a handler still inside the stream loop returns; the thread is
    // joined before the members it uses are destroyed.
    quit = true;
    srv->stop();
    th.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(srv->port()) + path; }

  // passes: how often the audio is sent; 0 = without end
  void stream(const http::Request& req, http::Response& res, size_t passes) {
    ++hits;
    const bool meta = req.header("Icy-MetaData") == "1";
    res.setHeader("Content-Type", "audio/mpeg");
    if (meta) res.setHeader("icy-metaint", std::to_string(kMetaint));
    res.setHeader("icy-name", "Fake \x01 FM");
    res.stream = [this, meta, passes](const std::function<bool(std::string_view)>& sink) {
      size_t at = 0, done = 0, sinceMeta = 0;  // the interval runs on across passes
      for (;;) {
        if (quit) return;
        std::string piece;
        // A piece stops at the metadata boundary or at the end of the audio, whichever is nearer.
        // 100,000 bytes are six intervals and 4,000 more, so the second pass reaches its first
        // boundary after 12,000.
        const size_t n = std::min(kMetaint - sinceMeta, audio.size() - at);
        piece.append(audio, at, n);
        at += n;
        sinceMeta += n;
        if (sinceMeta == kMetaint && meta) {
          const std::string text = "StreamTitle='A - B';";
          // The length byte counts units of 16: this 20-character text needs (20 + 15) / 16 = 2,
          // so 32 bytes follow it, the last 12 of them zero.
          const size_t blocks = (text.size() + 15) / 16;
          piece.push_back(char(blocks));
          piece += text;
          piece.append(blocks * 16 - text.size(), '\0');
        }
        // Done without metadata too: a count left at the full interval would make every later
        // piece empty.
        if (sinceMeta == kMetaint) sinceMeta = 0;
        if (!sink(piece)) return;
        if (at == audio.size()) {
          if (passes != 0 && ++done == passes) return;
          at = 0;
          if (passes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    };
  }
};

struct Relay : RadioEngine {
  Station station;
  http::Mux mux;
  std::unique_ptr<http::Server> srv;
  std::thread th;

  void SetUp() override {
    netRadioRoutes(mux);
    srv = std::make_unique<http::Server>(mux.handler());
    ASSERT_TRUE(srv->bind("127.0.0.1:0"));
    relayPort = srv->port();
    th = std::thread([this] { srv->run(); });
    RadioEngine::SetUp();
    netRadioTick(V);
  }
  void TearDown() override {
    // The engine stops and the players' threads are joined while the relay's server still runs,
    // since they are reading from it.
    RadioEngine::TearDown();
    srv->stop();
    th.join();
  }
  // A station the user added: it may be on this PC.
  nrStation own(const std::string& path) {
    nrStation s = station0(station.url(path));
    s.Own = true;
    // The relay takes the station's icy-name for a station without a name, so the name has to be
    // empty for that to be seen.
    s.Name.clear();
    return s;
  }
  static nrStation station0(const std::string& url) {
    nrStation s;
    s.ID = "st1";
    s.Name = "Mine";
    s.URL = url;
    return s;
  }
};

TEST_F(Relay, PassesTheAudioWithoutMetadataAndReportsTitleAndName) {
  nrPlay(false, own("/live"));
  auto p = player();
  ASSERT_TRUE(eventually([&] { return nrSnap().err == "the station stopped sending"; })) << nrSnap().err;
  // The error is set once the relay's queue is empty, which can be before the player has stored
  // the last bytes.
  p->join();
  EXPECT_EQ(p->got(), station.audio);
  const nrSnapshot s = nrSnap();
  EXPECT_EQ(s.title, "A - B");
  EXPECT_EQ(s.cur->Name, "Fake FM");
  EXPECT_EQ(stateFile()["title"], "A - B");
  EXPECT_EQ(stateFile()["name"], "Fake FM");
  EXPECT_EQ(stateFile()["state"], "error");

  // a playlist address names the stream
  nrPlay(false, own("/list.pls"));
  ASSERT_TRUE(eventually([&] { return nrSnap().err == "the station stopped sending"; })) << nrSnap().err;
  player()->join();
  // Both plays used the same fake player, so its bytes add up over the two.
  EXPECT_EQ(player()->got(), station.audio + station.audio);
}

TEST_F(Relay, AStreamHasNoLengthCap) {
  nrPlay(false, own("/long"));
  auto p = player();
  ASSERT_TRUE(eventually([&] { return nrSnap().err == "the station stopped sending"; })) << nrSnap().err;
  p->join();
  const std::string got = p->got();
  ASSERT_EQ(got.size(), Station::kLongPasses * station.audio.size());
  for (size_t i = 0; i < Station::kLongPasses; ++i)
    ASSERT_EQ(got.compare(i * station.audio.size(), station.audio.size(), station.audio), 0) << "pass " << i;
}

TEST_F(Relay, WhatThePlayerCannotPlayBecomesTheError) {
  struct Case {
    std::string path, err, answer;
  } cases[] = {
      {"/hls.m3u8", "this station uses HLS, which Ostrevane Vorn can't play",
       "this station uses HLS, which Ostrevane Vorn can't play\n"},
      {"/empty.pls", "no stream in this playlist", "no stream in this playlist\n"},
      {"/page", "this station doesn't send plain audio", "not audio\n"},
      {"/missing", "the station said 404", "station error\n"},
      // a playlist address served as audio is the stream itself
      {"/served.m3u", "the station stopped sending", "audio"},
  };
  for (const auto& c : cases) {
    // The one player keeps its bytes from case to case, so each answer starts where the earlier
    // ones ended.
    const size_t before = player() ? player()->got().size() : 0;
    nrPlay(false, own(c.path));
    EXPECT_TRUE(eventually([&] { return nrSnap().state == "error"; })) << c.path;
    EXPECT_EQ(nrSnap().err, c.err) << c.path;
    player()->join();
    EXPECT_EQ(player()->got().substr(before), c.answer) << c.path;
  }
}

TEST_F(Relay, DirectoryStationsNeverReachThisPC) {
  nrStation s = station0(station.url("/live"));  // from the directory: not the user's own
  nrPlay(true, s);
  ASSERT_TRUE(eventually([&] { return nrSnap().state == "error"; }));
  EXPECT_EQ(nrSnap().err, "can't reach the station");
  // The error text is the same for a station that is down; zero hits shows that the request was
  // refused before it reached this one.
  EXPECT_EQ(station.hits, 0);
}

TEST_F(Relay, StopsNewPlaysAndNewerRequestsEndTheOldRelayQuietly) {
  const std::string base = "http://127.0.0.1:" + std::to_string(relayPort) + "/netradio/stream?k=";
  http::FetchOptions o;
  o.timeout = std::chrono::seconds(20);
  EXPECT_EQ(http::fetch(base + "0123", o).status, 404);

  nrPlay(false, own("/endless"));
  ASSERT_TRUE(eventually([&] { return nrSnap().state == "playing"; }));
  // the same key again: the first relay ends, the second serves, no error
  const std::string k = nrSnap().key;
  std::atomic<size_t> second{0};
  std::atomic<bool> stop{false};
  // A second request with the current key cancels the first one's pipe, and a cancelled relay
  // returns without reporting an error.
  std::thread again([&] {
    http::FetchOptions g;
    g.timeout = std::chrono::milliseconds(0);
    g.onData = [&](std::string_view d) {
      second += d.size();
      return !stop;
    };
    try {
      http::fetch(base + k, g);
    } catch (const std::exception&) {
    }
  });
  player()->join();  // the first player's answer ended
  EXPECT_TRUE(eventually([&] { return second > 200000; }));
  EXPECT_EQ(nrSnap().state, "playing");
  EXPECT_EQ(nrSnap().err, "");
  // a stop ends the relay without an error and keeps the station
  nrStop();
  again.join();
  EXPECT_EQ(nrSnap().err, "");
  EXPECT_EQ(nrSnap().cur->ID, "st1");
  // The station is kept, but its key no longer opens a stream.
  EXPECT_EQ(http::fetch(base + k, o).status, 404);
  (void)stop;
}
}  // namespace
}  // namespace ov::media
