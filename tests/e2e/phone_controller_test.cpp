// The phone controller end to end: off by default, switched on from the program's own
// page, the phone server's host check and routes, pairing, the inputs in pad/in.xml, the
// mod's vehicle state and the watchdog; and the controller tester's route.
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "game_home.h"
#include "harness.h"

namespace e2e {
namespace {
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kRestLine =
    R"(<pad on="1" sid="1" seq="1" s="0.000" g="0.000" b="0.000" h="0" lights="0" beacon="0" cruise="0" engine="0" lower="0" turnon="0" camera="0" attach="0" cruiseup="0" cruisedown="0"/>)";

std::string secondLine(const std::string& text) {
  const size_t a = text.find('\n');
  if (a == std::string::npos) return "";
  const size_t b = text.find('\n', a + 1);
  return text.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

TEST(PhoneController, OffByDefaultThenPairedDrivingAndRested) {
  GameHome gh;
  const int padPort = freePort();
  fs::create_directories(gh.home->configDir());
  std::ofstream(gh.home->configDir() / "padcfg.json") << json{{"port", padPort}, {"code", "ABCD2345"}}.dump();
  Options o = gh.opts();
  o.env = {{"DADERURURARIZ_PAD_HOST", "127.0.0.1"}, {"DADERURURARIZ_PAD_IPS", "192.168.1.20"}};
  Program p(o);
  const std::string host = "192.168.1.20:" + std::to_string(padPort);
  auto phone = [&](const std::string& method, const std::string& path, const std::string& body = "",
                   Headers h = {}) {
    bool named = false;
    for (auto& [k, v] : h) named = named || k == "Host";
    if (!named) h.emplace_back("Host", host);
    return requestAt(padPort, method, path, body, h);
  };

  json st = p.get("/api/pad").json();
  EXPECT_EQ(st["on"], false);
  EXPECT_EQ(st["listening"], false);
  EXPECT_EQ(st["port"], 0);
  EXPECT_EQ(phone("GET", "/pad").status, 0);  // nothing listens
  auto r = p.post("/api/pad", R"({"on":true})", {{"Origin", "http://evil.example"}});
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, "no\n");

  st = p.post("/api/pad", R"({"on":true})", {{"Origin", "http://" + p.addr()}}).json();
  ASSERT_EQ(st["listening"], true) << st.dump();
  EXPECT_EQ(st["port"], padPort);
  EXPECT_EQ(st["url"], "http://" + host + "/pad#ABCD2345");
  EXPECT_NE(st["qr"].get<std::string>().find(R"(viewBox="0 0 37 37")"), std::string::npos);
  struct stat sb {};
  ASSERT_EQ(::stat((gh.home->configDir() / "padcfg.json").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600u);
  EXPECT_EQ(readBytes(gh.home->configDir() / "padcfg.json").find("ABCD2345"), std::string::npos);

  // The phone server: the host check before any route, and its routes only.
  r = phone("GET", "/pad", "", {{"Host", "evil.local:" + std::to_string(padPort)}});
  EXPECT_EQ(r.status, 421);
  EXPECT_EQ(r.body, "use the address Ostrevane Vorn shows\n");
  for (const std::string& h : {host, "[::1]:" + std::to_string(padPort), "LOCALHOST:" + std::to_string(padPort)})
    EXPECT_EQ(phone("GET", "/pad", "", {{"Host", h}}).status, 200) << h;
  r = phone("GET", "/pad");
  EXPECT_EQ(r.header("X-Frame-Options"), "DENY");
  EXPECT_EQ(r.header("Referrer-Policy"), "no-referrer");
  EXPECT_NE(r.header("Content-Security-Policy").find("connect-src 'self'"), std::string::npos);
  EXPECT_EQ(phone("GET", "/").status, 302);
  r = phone("GET", "/api/status");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "404 page not found\n");

  // Pairing, the inputs and the file the mod reads.
  EXPECT_EQ(phone("POST", "/pad/hello", R"({"code":"WRONG234"})").status, 401);
  const json hi = phone("POST", "/pad/hello", R"({"code":" abcd2345 "})").json();
  ASSERT_EQ(hi["ok"], true);
  const std::string token = hi["token"];
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(secondLine(gh.mod.padIn()), kRestLine);
  const Headers tok = {{"X-Pad-Token", token}};
  r = phone("POST", "/pad/in", R"({"s":2,"g":0.5,"c":{"lights":5,"horn":3}})", tok);
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(gh.mod.padIn().find(R"(s="1.000" g="0.500")"), std::string::npos) << gh.mod.padIn();
  EXPECT_NE(gh.mod.padIn().find(R"(lights="5")"), std::string::npos);
  EXPECT_EQ(phone("POST", "/pad/in", "{}", {{"X-Pad-Token", token.substr(1)}}).json()["unpaired"], true);

  gh.mod.writePadState(R"(seq="4" drive="1" veh="Tractor" kmh="12.25" dir="R")");
  std::this_thread::sleep_for(150ms);  // past the state's read cache
  json in = phone("POST", "/pad/in", R"({"g":0.5})", tok).json();
  EXPECT_EQ(in["game"], true);
  EXPECT_EQ(in["drive"], true);
  EXPECT_EQ(in["kmh"], 12.3);
  EXPECT_EQ(in["applied"], 4);
  EXPECT_EQ(p.get("/api/pad").json()["drive"], true);
  gh.mod.writePadState(R"(seq="5" drive="1" veh="Tractor" kmh="3")", 3s);
  std::this_thread::sleep_for(150ms);  // past the state's read cache
  in = phone("POST", "/pad/in", R"({"g":0.5})", tok).json();
  EXPECT_EQ(in["game"], false);
  EXPECT_EQ(in["veh"], "Tractor");

  // Silence: at rest, then closed; the next input opens the same session again.
  EXPECT_TRUE(waitFor([&] { return gh.mod.padIn().find(R"(on="1" sid="1")") != std::string::npos &&
                               gh.mod.padIn().find(R"(g="0.000")") != std::string::npos; }, 5s));
  EXPECT_TRUE(waitFor([&] { return gh.mod.padIn().find(R"(on="0")") != std::string::npos; }, 15s)) << gh.mod.padIn();
  phone("POST", "/pad/in", R"({"b":1})", tok);
  EXPECT_NE(gh.mod.padIn().find(R"(on="1" sid="1")"), std::string::npos);
  EXPECT_EQ(phone("POST", "/pad/bye", "{}", {{"X-Pad-Token", std::string(32, '0')}}).json()["ok"], true);
  EXPECT_NE(gh.mod.padIn().find(R"(on="1")"), std::string::npos);  // a wrong token changes nothing

  // A new code unpairs the phone; switching off closes the server.
  st = p.post("/api/pad", R"({"newCode":true})", {{"Origin", "http://" + p.addr()}}).json();
  EXPECT_NE(st["code"], "ABCD2345");
  EXPECT_EQ(phone("POST", "/pad/in", "{}", tok).status, 401);
  st = p.post("/api/pad", R"({"on":false})").json();
  EXPECT_EQ(st["listening"], false);
  EXPECT_EQ(phone("GET", "/pad").status, 0);
}

TEST(PhoneController, TesterWithoutControllers) {
  Program p;
  EXPECT_EQ(p.get("/api/ctrltest").json(), (json{{"ok", true}, {"native", true}, {"devices", json::array()}}));
  // The capture pages answer without a game folder or a clips folder.
  const json shots = p.get("/api/shots").json();
  EXPECT_EQ(shots["ok"], true);
  EXPECT_EQ(shots["hasFolder"], false);
  EXPECT_EQ(p.post("/api/clips/record").json()["error"], "Start Farming Simulator 25 first: the clip is of the game");
  EXPECT_EQ(p.get("/api/clips/record").status, 403);
}
}  // namespace
}  // namespace e2e
