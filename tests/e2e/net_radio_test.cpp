// Internet radio in the real program: a station the user added plays through the
// program's relay into the PC player (the fake mpv), the mod's requests start and stop it,
// and netradio.xml follows.
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <signal.h>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <pugixml.hpp>

#include "game_home.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

// An ICY station on loopback: interval 16000, the title "A - B" in every metadata block,
// and a checkable byte pattern without end.
struct IcyStation {
  static constexpr size_t kMetaint = 16000;
  httplib::Server srv;
  std::thread th;
  int port = 0;
  std::atomic<int> hits{0};
  static char at(size_t i) { return char((i * 7 + i / 251) & 0xFF); }
  IcyStation() {
    srv.Get("/live", [this](const httplib::Request& req, httplib::Response& res) {
      ++hits;
      const bool meta = req.get_header_value("Icy-MetaData") == "1";
      if (meta) res.set_header("icy-metaint", std::to_string(kMetaint));
      res.set_header("icy-name", "Loop FM");
      auto pos = std::make_shared<size_t>(0);
      res.set_chunked_content_provider("audio/mpeg", [meta, pos](size_t, httplib::DataSink& sink) {
        std::string piece;
        for (size_t i = 0; i < kMetaint; i++) piece.push_back(at(*pos + i));
        *pos += kMetaint;
        if (meta) {
          const std::string text = "StreamTitle='A - B';";
          const size_t blocks = (text.size() + 15) / 16;
          piece.push_back(char(blocks));
          piece += text;
          piece.append(blocks * 16 - text.size(), '\0');
        }
        std::this_thread::sleep_for(5ms);
        return sink.write(piece.data(), piece.size());
      });
    });
    port = srv.bind_to_any_port("127.0.0.1");
    th = std::thread([this] { srv.listen_after_bind(); });
    while (!srv.is_running()) std::this_thread::sleep_for(5ms);
  }
  ~IcyStation() {
    srv.stop();
    th.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/live"; }
};

std::map<std::string, std::string> radioFile(const fs::path& V) {
  pugi::xml_document d;
  std::map<std::string, std::string> out;
  if (!d.load_file((V / "netradio.xml").c_str())) return out;
  for (auto a : d.child("netradio").attributes()) out[a.name()] = a.value();
  return out;
}

// The program's options with only the fake player (and python to run it) on its PATH; the
// player logs to log.
e2e::Options withFakePlayer(e2e::GameHome& gh, const fs::path& log) {
  const fs::path bin = gh.home->path() / "bin";
  fs::create_directories(bin);
  fs::create_symlink("/usr/bin/python3", bin / "python3");
  fs::create_symlink(fs::path(OV_SOURCE_DIR) / "tests/tools/fake-players/mpv", bin / "mpv");
  e2e::Options o = gh.opts();
  o.env = {{"PATH", bin.string()}, {"OV_FAKE_PLAYER_LOG", log.string()}, {"OV_FAKE_PLAYER_MODE", ""}};
  return o;
}

TEST(NetRadio, OwnStationPlaysThroughTheRelayIntoThePlayer) {
  IcyStation station;
  e2e::GameHome gh;
  const fs::path log = gh.home->path() / "player.log";
  e2e::Program p(withFakePlayer(gh, log));
  const fs::path V = gh.mod.exchange();

  e2e::Reply r = p.post("/api/netradio", json{{"op", "add"}, {"name", "Loop"}, {"url", station.url()}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_EQ(r.json()["ok"], true) << r.body;
  const json page = p.get("/api/netradio").json();
  ASSERT_EQ(page["saved"].size(), 1u) << page.dump();
  EXPECT_EQ(page["supported"], true);
  const std::string id = page["saved"][0]["id"].get<std::string>();

  // The phone's refusals come before anything plays.
  auto guest = gh.mod.ask("g1", "netRadio", {{"op", "play"}, {"id", id}, {"as", "guest2"}});
  ASSERT_TRUE(guest);
  EXPECT_EQ(guest->error, "internet radio plays through Ostrevane Vorn on your own PC");
  auto badVol = gh.mod.ask("v1", "netRadio", {{"op", "vol"}, {"v", "abc"}});
  ASSERT_TRUE(badVol);
  EXPECT_EQ(badVol->error, "bad volume");
  EXPECT_EQ(station.hits, 0);

  // The game keeps its radio watch file fresh while it plays a stream.
  std::ofstream(V / "netradio_watch.xml") << "<netradio_watch/>";
  auto play = gh.mod.ask("p1", "netRadio", {{"op", "play"}, {"id", id}});
  ASSERT_TRUE(play);
  ASSERT_TRUE(play->ok) << play->error;
  std::map<std::string, std::string> st;
  ASSERT_TRUE(e2e::waitFor(
      [&] {
        st = radioFile(V);
        return st["state"] == "playing" && st["title"] == "A - B";
      },
      30s))
      << st["state"] << " " << st["err"] << "\n" << e2e::readBytes(log);
  EXPECT_EQ(st["id"], id);
  EXPECT_EQ(st["playing"], "true");

  // What reached the player is the station's audio without its metadata blocks.
  const fs::path bytes = fs::path(log.string() + ".bytes");
  ASSERT_TRUE(e2e::waitFor([&] { return fs::exists(bytes) && fs::file_size(bytes) >= 100000; }, 30s))
      << e2e::readBytes(log);
  const std::string got = e2e::readBytes(bytes).substr(0, 100000);
  size_t bad = std::string::npos;
  for (size_t i = 0; i < got.size() && bad == std::string::npos; i++)
    if (got[i] != IcyStation::at(i)) bad = i;
  EXPECT_EQ(bad, std::string::npos) << "first differing byte";

  auto stop = gh.mod.ask("s1", "netRadio", {{"op", "stop"}});
  ASSERT_TRUE(stop);
  EXPECT_TRUE(stop->ok) << stop->error;
  ASSERT_TRUE(e2e::waitFor([&] { return radioFile(V)["state"] == "stopped"; }, 20s));
  EXPECT_EQ(radioFile(V)["id"], id) << "the station stays current after a stop";
  EXPECT_NE(e2e::readBytes(log).find("\"stop\""), std::string::npos) << e2e::readBytes(log);
}

// The PC player ends with the program, however the program ends: killed, stopped from
// its page, or asked to end by the system. Each play starts no second player.
TEST(NetRadio, ThePlayerEndsWithTheProgram) {
  IcyStation station;
  enum class End { Kill, Stop, Term };
  for (End end : {End::Kill, End::Stop, End::Term}) {
    e2e::GameHome gh;
    const fs::path log = gh.home->path() / "player.log";
    e2e::Program p(withFakePlayer(gh, log));
    ASSERT_EQ(p.post("/api/netradio", json{{"op", "add"}, {"name", "Loop"}, {"url", station.url()}}.dump()).status, 200);
    const std::string id = p.get("/api/netradio").json()["saved"][0]["id"].get<std::string>();
    for (int i = 0; i < 2; i++)
      ASSERT_EQ(p.post("/api/netradio", json{{"op", "play"}, {"id", id}}.dump()).json()["ok"], true);
    std::vector<pid_t> players;
    ASSERT_TRUE(e2e::waitFor(
        [&] {
          players.clear();
          std::istringstream in(e2e::readBytes(log));
          for (std::string line; std::getline(in, line);)
            if (auto j = json::parse(line, nullptr, false); j.contains("pid")) players.push_back(j["pid"].get<pid_t>());
          return !players.empty();
        },
        20s))
        << e2e::readBytes(log);
    ASSERT_EQ(players.size(), 1u) << "one player for both plays";
    const pid_t player = players[0];
    ASSERT_EQ(::kill(player, 0), 0);
    if (end == End::Kill) p.kill();
    if (end == End::Stop) EXPECT_EQ(p.post("/api/stop").status, 204);
    if (end == End::Term) ::kill(p.pid(), SIGTERM);
    if (end != End::Kill) ASSERT_TRUE(p.waitExit(10s).has_value());
    const auto since = std::chrono::steady_clock::now();
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() - since < 1s) {
      std::ifstream stat("/proc/" + std::to_string(player) + "/stat");
      std::string text;
      std::getline(stat, text);
      // Gone, or a zombie waiting for the system to reap it.
      gone = !stat || text.empty() || text.find(") Z ") != std::string::npos;
      if (!gone) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(gone) << "the player still runs 1 s after the program ended (" << int(end) << ")";
    if (!gone) ::kill(player, SIGKILL);
  }
}
}  // namespace
