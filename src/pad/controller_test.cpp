// The phone controller: settings, the host check, pairing with its lock-out, leaving,
// the inputs and pad/in.xml, the vehicle state, and the watchdog.
#include "pad/controller.h"
#include "pad/test_pad.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "base/files.h"
#include "base/http_client.h"
#include "free_port.h"
#include "raw_socket.h"

namespace ov::pad {
namespace {
using namespace std::chrono_literals;
using nlohmann::json;

TEST(PadSettings, CodesAndPortsFromTheFile) {
  Pad p(false);
  const std::string sealed = platform::protectFor("ov-pad-code", "ABCD2345");
  const std::string sealedBad = platform::protectFor("ov-pad-code", "ABCD1234");
  const std::string otherSeal = platform::protectFor("another", "ABCD2345");
  struct Case {
    std::string file;
    std::string code;  // "" = a fresh code
    int port;
  } cases[] = {
      {R"({"on":true,"port":1024,"code":"ABCD2345","ip":"192.168.1.20"})", "ABCD2345", 1024},
      {R"({"port":65000,"code":"ABCD2341"})", "", 65000},  // the digit 1
      {R"({"port":1023,"code":"ABCDO234"})", "", kPadDefaultPort},  // the letter O
      {R"({"port":65001,"code":"ABCD234"})", "", kPadDefaultPort},  // 7 characters
      {"not json", "", kPadDefaultPort},
      {R"({"code":")" + sealed + R"("})", "ABCD2345", kPadDefaultPort},
      {R"({"code":")" + sealedBad + R"("})", "", kPadDefaultPort},  // unsealed, still not a code
      {R"({"code":")" + otherSeal + R"("})", "", kPadDefaultPort},  // doesn't unseal here
      {R"({"code":"sealed:zz"})", "", kPadDefaultPort},
      {R"({"port":70000,"code":7})", "", kPadDefaultPort},
  };
  // The settings file goes to a folder of the test's own.
  const char* was = std::getenv("APPDATA");
  const std::string before = was ? was : "";
  ::setenv("APPDATA", (p.dir / "cfg").c_str(), 1);
  struct Restore {
    std::string v;
    ~Restore() { v.empty() ? ::unsetenv("APPDATA") : ::setenv("APPDATA", v.c_str(), 1); }
  } restore{before};
  ASSERT_EQ(padCfgPath().parent_path().parent_path(), p.dir / "cfg");
  for (const auto& c : cases) {
    fs::create_directories(padCfgPath().parent_path());
    std::ofstream(padCfgPath()) << c.file;
    padCtl& ctl = padControl();
    std::scoped_lock l(ctl.mu);
    ctl.loaded = false;
    padLoadCfg();
    if (c.code.empty()) {
      EXPECT_EQ(ctl.settings.code.size(), 8u) << c.file;
      EXPECT_EQ(ctl.settings.code.find_first_not_of(kPadAlphabet), std::string::npos) << c.file;
    } else {
      EXPECT_EQ(ctl.settings.code, c.code);
    }
    EXPECT_EQ(ctl.settings.port, c.port) << c.file;
  }
  EXPECT_EQ(padSaveCfg(true, 0, "ABCD2345", ""), "");
  const json saved = json::parse(readFile(padCfgPath()).value_or("{}"));
  EXPECT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved["on"], true);
  EXPECT_EQ(saved["code"].get<std::string>().find("ABCD2345"), std::string::npos);  // kept sealed
  EXPECT_EQ(platform::unprotectFor("ov-pad-code", saved["code"].get<std::string>()), "ABCD2345");
  EXPECT_EQ(fs::status(padCfgPath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(PadServer, HostCheckAndRoutes) {
  for (const char* ok : {"192.168.1.20:47330", "[fe80::1]:47330", "LocalHost:47330", "10.0.0.2", "::1"})
    EXPECT_TRUE(padHostOK(ok)) << ok;
  for (const char* bad : {"farm-pc.local:47330", "example.com", "", "192.168.1.300"}) EXPECT_FALSE(padHostOK(bad)) << bad;
  Pad p;
  auto r = p.call("/pad/manifest.webmanifest", "", "", "GET", "farm-pc.local:47330");
  EXPECT_EQ(r.status, 421);
  EXPECT_EQ(r.body, "use the address Ostrevane Vorn shows\n");
  r = p.call("/", "", "", "GET");
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(hdr(r, "Location"), "/pad");
  EXPECT_EQ(hdr(r, "X-Frame-Options"), "DENY");
  EXPECT_EQ(p.call("/other", "", "", "GET").status, 404);
  EXPECT_EQ(p.call("/api/status", "", "", "GET").body, "404 page not found\n");
  // The phone page: one document of its own, nothing from elsewhere.
  r = p.call("/pad", "", "", "GET");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(hdr(r, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(hdr(r, "Content-Security-Policy"),
            "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "connect-src 'self'; frame-ancestors 'none'");
  EXPECT_EQ(hdr(r, "X-Frame-Options"), "DENY");
  EXPECT_EQ(hdr(r, "Referrer-Policy"), "no-referrer");
  EXPECT_EQ(hdr(r, "Cache-Control"), "no-cache");
  EXPECT_NE(r.body.find("Connect to your PC"), std::string::npos);
  for (const char* outside : {"http://", "https://", "//cdn", "@import"}) EXPECT_EQ(r.body.find(outside), std::string::npos) << outside;
  r = p.call("/pad/manifest.webmanifest", "", "", "GET");
  EXPECT_EQ(json::parse(r.body)["start_url"], "/pad");
  EXPECT_EQ(p.call("/pad/hello", "", "", "GET").body, "{\"error\":\"POST only\"}\n");
  // The real server answers on its port, also a second one when the first is taken.
  const int port = padControl().port;
  http::FetchOptions o;
  o.maxRedirects = 0;
  EXPECT_EQ(http::fetch("http://127.0.0.1:" + std::to_string(port) + "/", o).status, 302);
}

TEST(PadServer, TakenPortsMoveOnOrFail) {
  Pad p(false);
  padCtl& c = padControl();
  std::vector<std::unique_ptr<http::Server>> taken;
  const int base = c.settings.port;
  auto take = [&](int port) {
    auto s = std::make_unique<http::Server>([](const http::Request&, http::Response&) {});
    if (s->bind("127.0.0.1:" + std::to_string(port))) taken.push_back(std::move(s));
  };
  take(base);
  {
    std::scoped_lock l(c.mu);
    c.settings.on = true;
    padStartLocked();
    EXPECT_GT(c.port, base);
    EXPECT_TRUE(c.startError.empty());
    padStopLocked();
  }
  for (int q = base + 1; q <= base + 9; q++) take(q);
  if (taken.size() < 10) GTEST_SKIP() << "a port of the ten was in use elsewhere";
  std::scoped_lock l(c.mu);
  padStartLocked();
  EXPECT_FALSE(c.server);
  EXPECT_EQ(c.startError.rfind("Can't open the network port: ", 0), 0u) << c.startError;
}

TEST(PadPairing, CodesTokensAndLockOut) {
  Pad p;
  json r = p.hello("  abcd2345 ");  // lower case with blanks around it
  ASSERT_EQ(r["ok"], true) << r.dump();
  const std::string first = r["token"];
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(r["pc"], "FARM-PC-XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX…");
  EXPECT_EQ(p.inXML(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pad on=\"1\" sid=\"1\" seq=\"1\" s=\"0.000\" g=\"0.000\" "
                       "b=\"0.000\" h=\"0\" lights=\"0\" beacon=\"0\" cruise=\"0\" engine=\"0\" lower=\"0\" turnon=\"0\" "
                       "camera=\"0\" attach=\"0\" cruiseup=\"0\" cruisedown=\"0\"/>\n");
  // A second phone takes over: the first token is refused.
  const std::string second = p.hello("ABCD2345")["token"];
  EXPECT_NE(first, second);
  auto in = p.call("/pad/in", R"({"s":0.5})", first);
  EXPECT_EQ(in.status, 401);
  EXPECT_EQ(json::parse(in.body)["unpaired"], true);
  EXPECT_EQ(p.call("/pad/in", R"({"s":0.5})", second).status, 200);

  // Nine wrong codes answer 401, the tenth too and locks, the eleventh (even right) 429.
  for (int i = 0; i < 10; i++) {
    p.t += 1s;
    EXPECT_EQ(p.call("/pad/hello", R"({"code":"ZZZZ2345"})").status, 401) << i;
  }
  EXPECT_EQ(p.call("/pad/hello", R"({"code":"ABCD2345"})").status, 429);
  p.t += 10min;
  EXPECT_EQ(p.call("/pad/hello", R"({"code":"ABCD2345"})").status, 200);
  // Spread out, fewer than ten fall within any ten minutes: never locked.
  for (int i = 0; i < 25; i++) {
    p.t += 70s;
    EXPECT_EQ(p.call("/pad/hello", R"({"code":"x"})").status, 401) << i;
  }
  // A body over 4096 bytes reads as no code.
  EXPECT_EQ(p.call("/pad/hello", R"({"code":"ABCD2345","pad":")" + std::string(5000, 'a') + "\"}").status, 401);
}

// Any web page the user opens can post to the phone server: a pairing whose Origin is
// not the controller page's own is refused before its code is looked at, and counts for
// nothing; wrong codes lock the device that sent them, not the user's phone.
TEST(PadPairing, ForeignOriginsAreRefusedAndWrongCodesLockOnlyTheirDevice) {
  Pad p;
  const int port = padControl().port;
  const std::string at = ":" + std::to_string(port), own = "http://192.168.1.20" + at;
  struct Case {
    const char* what;
    std::vector<std::string> origins;
    std::string host;  // "" = 192.168.1.20 on the server's port
    int status;        // of the right code
  } cases[] = {
      {"another site", {"http://evil.example"}, "", 403},
      {"another site on this address", {"http://192.168.1.20:8080"}, "", 403},
      {"a sandboxed page or a file", {"null"}, "", 403},
      {"https", {"https://192.168.1.20" + at}, "", 403},
      {"another address of this PC", {"http://10.0.0.7" + at}, "", 403},
      {"a path after the origin", {own + "/pad"}, "", 403},
      {"two origins", {own, own}, "", 403},
      {"no port", {"http://192.168.1.20"}, "192.168.1.20", 403},
      {"the Host's own origin, not this server's port", {"http://192.168.1.20:47330"}, "192.168.1.20:47330", 403},
      {"an empty origin", {""}, "", 403},
      {"the page's own origin", {own}, "", 200},
      {"the page's own origin, IPv6", {"http://[fe80::1]" + at}, "[FE80::1]" + at, 200},
      {"the page's own origin, localhost", {"http://localhost" + at}, "LocalHost" + at, 200},
      {"no origin (a tool)", {}, "", 200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(p.helloFrom("192.168.1.40", "ABCD2345", c.origins, c.host), c.status) << c.what;
    // Twelve wrong codes the same way: refused alike, or counted and locked.
    for (int i = 0; i < 12 && c.status == 403; i++)
      EXPECT_EQ(p.helloFrom("192.168.1.40", "ZZZZ2345", c.origins, c.host), 403) << c.what;
  }
  EXPECT_TRUE(padControl().peerLocks.empty());
  EXPECT_EQ(p.helloFrom("192.168.1.40", "ABCD2345"), 200);

  // Ten wrong codes lock their device: the tenth answers 401, then 429 even for the right
  // code, while the user's phone pairs.
  for (int i = 0; i < 10; i++) EXPECT_EQ(p.helloFrom("192.168.1.66", "ZZZZ2345"), 401) << i;
  EXPECT_EQ(p.helloFrom("192.168.1.66", "ABCD2345"), 429);
  EXPECT_EQ(p.helloFrom("::ffff:192.168.1.66", "ABCD2345"), 429);  // the same device over IPv6 sockets
  EXPECT_EQ(p.helloFrom("192.168.1.40", "ABCD2345"), 200);
  EXPECT_EQ(p.helloFrom("192.168.1.40", "ZZZZ2345"), 401);  // one wrong code of its own: not locked
  EXPECT_EQ(p.helloFrom("192.168.1.40", "ABCD2345"), 200);
  // An IPv6 device is counted by its /64 network, within which it may change address.
  for (int i = 0; i < 10; i++) EXPECT_EQ(p.helloFrom("2001:db8:1:2::" + std::to_string(i + 1), "ZZZZ2345"), 401) << i;
  EXPECT_EQ(p.helloFrom("2001:db8:1:2:aaaa::9", "ABCD2345"), 429);
  EXPECT_EQ(p.helloFrom("2001:db8:1:3::1", "ABCD2345"), 200);
  // A link-local one by its own address: every device of the network is in fe80::/64.
  for (int i = 0; i < 10; i++) EXPECT_EQ(p.helloFrom("fe80::1", "ZZZZ2345"), 401) << i;
  EXPECT_EQ(p.helloFrom("fe80::1", "ABCD2345"), 429);
  EXPECT_EQ(p.helloFrom("fe80::2", "ABCD2345"), 200);
  // Ten minutes on, the locked device may try again.
  p.t += 10min;
  EXPECT_EQ(p.helloFrom("192.168.1.66", "ABCD2345"), 200);
  EXPECT_EQ(padPeerKey("2001:DB8:1:2::1"), "2001:0db8:0001:0002::/64");
  EXPECT_EQ(padPeerKey("10.0.0.2"), "10.0.0.2");
}

TEST(PadPairing, SwitchedOffAndLeaving) {
  Pad p;
  const std::string token = p.hello("ABCD2345")["token"];
  EXPECT_EQ(p.call("/pad/bye", "", "wrong").body, "{\"ok\":true}\n");
  EXPECT_NE(p.inXML().find("on=\"1\""), std::string::npos);
  EXPECT_EQ(p.call("/pad/bye", "", token).status, 200);
  EXPECT_NE(p.inXML().find("on=\"0\" sid=\"1\" seq=\"2\""), std::string::npos) << p.inXML();
  // The same phone may send again without pairing: the session opens again.
  EXPECT_EQ(p.call("/pad/in", R"({"g":1})", token).status, 200);
  EXPECT_NE(p.inXML().find("on=\"1\" sid=\"1\" seq=\"3\" s=\"0.000\" g=\"1.000\""), std::string::npos) << p.inXML();
  {
    padCtl& c = padControl();
    std::scoped_lock l(c.mu);
    padStopLocked();
  }
  EXPECT_EQ(p.hello("ABCD2345")["error"], "The phone controller is switched off in Ostrevane Vorn.");
}

TEST(PadInputs, ClampingCountersAndTheFile) {
  Pad p;
  const std::string token = p.hello("ABCD2345")["token"];
  auto send = [&](const std::string& body) { return p.call("/pad/in", body, token); };
  EXPECT_EQ(send("not json").status, 400);
  EXPECT_EQ(send("[1]").status, 400);
  send(R"({"s":2,"g":"1","b":0.25,"h":0.5,"c":{"lights":5,"horn":9,"cruise":2.9,"engine":10000000}})");
  EXPECT_NE(p.inXML().find(R"(s="1.000" g="0.000" b="0.250" h="1" lights="5" beacon="0" cruise="2" engine="1000000")"),
            std::string::npos)
      << p.inXML();
  send(R"({"s":-3,"h":0.49,"c":{"lights":3}})");
  EXPECT_NE(p.inXML().find(R"(s="-1.000" g="0.000" b="0.000" h="0" lights="5")"), std::string::npos) << p.inXML();
  send(R"({"c":"all"})");  // not an object: the counters stay
  EXPECT_NE(p.inXML().find(R"(lights="5")"), std::string::npos);
  EXPECT_EQ(padNum(nullptr, -1, 1), 0);
  const json nul = nullptr, str = "0.7";
  EXPECT_EQ(padNum(&nul, -1, 1), 0);
  EXPECT_EQ(padNum(&str, -1, 1), 0);
}

TEST(PadInputs, VehicleStateFreshAndCached) {
  Pad p;
  const std::string token = p.hello("ABCD2345")["token"];
  const fs::path state = p.dir / "pad" / "state.xml";
  std::ofstream(state) << R"(<state seq="7" drive="true" veh=")" << std::string(70, 'v')
                       << R"(" kmh="42.25" why="" cruise="1" lights="true" beacon="0" engine="1" dir="D"/>)";
  json r = json::parse(p.call("/pad/in", R"({"g":0.5})", token).body);
  EXPECT_EQ(r["game"], true);
  EXPECT_EQ(r["drive"], true);
  EXPECT_EQ(r["veh"], std::string(59, 'v') + "…");
  EXPECT_EQ(r["kmh"], 42.3);
  EXPECT_EQ(r["applied"], 7);
  EXPECT_EQ(r["seq"], 2);
  EXPECT_EQ(r["lights"], true);
  // Three seconds old: not fresh, the values stay.
  fs::last_write_time(state, fs::file_time_type::clock::now() - 3s);
  p.t += 200ms;
  r = json::parse(p.call("/pad/in", "{}", token).body);
  EXPECT_EQ(r["game"], false);
  EXPECT_EQ(r["drive"], false);
  EXPECT_EQ(r["dir"], "D");
  // A file whose root is not state is ignored until it changes.
  std::ofstream(state) << R"(<other veh="x"/>)";
  p.t += 200ms;
  r = json::parse(p.call("/pad/in", "{}", token).body);
  EXPECT_EQ(r["veh"], std::string(59, 'v') + "…");
  // Broken UTF-8 from the mod is replaced in the answer.
  std::ofstream(state) << "<state seq=\"8\" veh=\"A\xff\" kmh=\"1\"/>";
  p.t += 200ms;
  auto broken = p.call("/pad/in", "{}", token);
  EXPECT_EQ(broken.status, 200);
  EXPECT_EQ(json::parse(broken.body)["veh"], "A\xEF\xBF\xBD");
  // Files that are not the mod's small state file: ignored, nothing hangs.
  std::ofstream(state) << R"(<state seq="8" veh="A" kmh="1"/>)";
  p.t += 200ms;
  EXPECT_EQ(json::parse(p.call("/pad/in", "{}", token).body)["veh"], "A");
  struct Bad {
    const char* what;
    std::function<void()> make;
    std::string veh;
  } bad[] = {
      {"10 MB", [&] { std::ofstream(state) << R"(<state seq="9" veh="B" why=")" << std::string(10 << 20, 'x') << R"("/>)"; }, "A"},
      {"a DTD with entities",
       [&] { std::ofstream(state) << R"(<?xml version="1.0"?><!DOCTYPE state [<!ENTITY e "B">]><state seq="9" veh="&e;"/>)"; }, "A"},
      {"a link", [&] {
         std::ofstream(p.dir / "other.xml") << R"(<state seq="9" veh="B"/>)";
         fs::remove(state);
         fs::create_symlink(p.dir / "other.xml", state);
       }, ""},
      {"a FIFO", [&] {
         fs::remove(state);
         ASSERT_EQ(::mkfifo(state.c_str(), 0600), 0);
       }, ""},
  };
  for (const auto& b : bad) {
    b.make();
    p.t += 200ms;
    r = json::parse(p.call("/pad/in", "{}", token).body);
    EXPECT_EQ(r["veh"], b.veh) << b.what;
    EXPECT_NE(r["applied"], 9) << b.what;
  }
  fs::remove(state);
  // No pad folder: the input is accepted and the reply says why.
  padHooks().padDir = [] { return fs::path(); };
  p.t += 200ms;
  r = json::parse(p.call("/pad/in", "{}", token).body);
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["why"], "Ostrevane Vorn hasn't found your game folder yet (Settings in Ostrevane Vorn).");
}

// An input is taken whether or not pad/in.xml can be written; when it can't, the answer
// says why the game does not get it, with every other field as always.
TEST(PadInputs, AFailedWriteIsSaidInWhy) {
  Pad p;
  const std::string token = p.hello("ABCD2345")["token"];
  const fs::path pad = p.dir / "pad";
  struct Row {
    const char* what;
    std::function<void()> make, undo;
    std::string why;
  } rows[] = {
      {"written", [] {}, [] {}, ""},
      {"in.xml is a folder", [&] {
         fs::remove(pad / "in.xml");
         fs::create_directories(pad / "in.xml" / "x");
       }, [&] { fs::remove_all(pad / "in.xml"); },
       "Ostrevane Vorn can't pass your controls to the game (Is a directory)."},
      {"in.xml.tmp is a folder", [&] { fs::create_directories(pad / "in.xml.tmp"); },
       [&] { fs::remove_all(pad / "in.xml.tmp"); },
       "Ostrevane Vorn can't pass your controls to the game (can't write in.xml.tmp: Is a directory)."},
      {"no game folder", [] { padHooks().padDir = [] { return fs::path(); }; },
       [&] { padHooks().padDir = [d = pad] { return d; }; },
       "Ostrevane Vorn hasn't found your game folder yet (Settings in Ostrevane Vorn)."},
  };
  int64_t seq = 1;
  for (const auto& r : rows) {
    r.make();
    p.t += 200ms;
    const auto res = p.call("/pad/in", R"({"g":0.5})", token);
    EXPECT_EQ(res.status, 200) << r.what;
    const json j = json::parse(res.body);
    EXPECT_EQ(j["ok"], true) << r.what;
    EXPECT_EQ(j["why"], r.why) << r.what;
    EXPECT_EQ(j["game"], false) << r.what;
    if (std::string(r.what) != "no game folder") {
      EXPECT_EQ(j["seq"], ++seq) << r.what;  // counted only where the folder is
    }
    for (const char* key : {"drive", "veh", "dir", "kmh", "cruise", "lights", "beacon", "engine", "applied"})
      EXPECT_TRUE(j.contains(key)) << r.what << " " << key;
    r.undo();
  }
}

TEST(PadWatchdog, RestThenClose) {
  Pad p;
  const std::string token = p.hello("ABCD2345")["token"];
  p.call("/pad/in", R"({"s":0.4,"g":0.6,"h":1})", token);
  p.t += 300ms;
  padWatchOnce();
  EXPECT_NE(p.inXML().find(R"(on="1" sid="1" seq="2" s="0.400")"), std::string::npos);  // not yet
  p.t += 1ms;
  padWatchOnce();
  EXPECT_NE(p.inXML().find(R"(on="1" sid="1" seq="3" s="0.000" g="0.000" b="0.000" h="0")"), std::string::npos)
      << p.inXML();
  p.t += 5s;
  padWatchOnce();
  EXPECT_NE(p.inXML().find(R"(on="0" sid="1" seq="4")"), std::string::npos) << p.inXML();
  padWatchOnce();  // closed: nothing more is written
  EXPECT_NE(p.inXML().find(R"(seq="4")"), std::string::npos);
  // The next message opens the session again with the same sid.
  p.call("/pad/in", R"({"g":0.2})", token);
  EXPECT_NE(p.inXML().find(R"(on="1" sid="1" seq="5" s="0.000" g="0.200")"), std::string::npos) << p.inXML();
}

// Another device on the home network keeps bodies waiting on the phone server: while
// they hold every place for waiting bodies, the paired phone's inputs and the right code
// are served or told to try again (503), never read as bad input or a wrong code.
TEST(PadServer, SlowBodiesNeverTurnIntoBadInputOrWrongCodes) {
  Pad p(false);
  ASSERT_TRUE(p.startWith([](http::ServerOptions& o) {
    o.maxBodyReaders = 1;
    o.maxGatheredBytes = 300;  // three waiting pairing bodies of 100 bytes
    o.headerTimeout = std::chrono::seconds(3);
  }));
  padCtl& c = padControl();
  // The phone on 127.0.0.1, the other device on 127.0.0.2.
  auto open = [&](const std::string& from = "127.0.0.1") {
    int fd = testtools::connectLoopbackFrom(from, c.port);
    EXPECT_GE(fd, 0);
    return fd;
  };
  auto head = [&](const std::string& path, const std::string& token, size_t length) { return p.postHead(path, token, length); };
  // One request; with late, its body follows the head after a pause.
  auto ask = [&](const std::string& path, const std::string& token, const std::string& body, bool late) {
    int fd = open();
    testtools::sendAll(fd, head(path, token, body.size()) + (late ? "" : body));
    if (late) {
      std::this_thread::sleep_for(100ms);
      testtools::sendAll(fd, body);
    }
    std::string got = testtools::recvAll(fd);
    ::close(fd);
    return got;
  };
  auto status = [](const std::string& reply) { return reply.size() >= 12 ? std::stoi(reply.substr(9, 3)) : 0; };
  const std::string paired = ask("/pad/hello", "", R"({"code":"ABCD2345"})", false);
  ASSERT_EQ(status(paired), 200) << paired;
  std::string token = json::parse(paired.substr(paired.find("\r\n\r\n") + 4))["token"];

  // Five pairing requests that announce 100 bytes and send one: three wait, two are told
  // to try again.
  std::vector<int> slow;
  for (int i = 0; i < 5; i++) {
    slow.push_back(open("127.0.0.2"));
    testtools::sendAll(slow.back(), head("/pad/hello", "", 100) + "{");
  }
  std::this_thread::sleep_for(200ms);
  struct Row {
    const char* what;
    std::string path, body;
    bool late;
    std::vector<int> allowed;
  } rows[] = {
      {"input, whole", "/pad/in", R"({"g":0.5})", false, {200}},
      {"input, its body late", "/pad/in", R"({"g":0.5})", true, {200, 503}},
      {"the right code, whole", "/pad/hello", R"({"code":"ABCD2345"})", false, {200}},
      {"the right code, its body late", "/pad/hello", R"({"code":"ABCD2345"})", true, {200, 503}},
      {"the right code late again", "/pad/hello", R"({"code":"abcd2345"})", true, {200, 503}},
  };
  for (const auto& r : rows) {
    const std::string got = ask(r.path, r.path == "/pad/in" ? token : "", r.body, r.late);
    const int st = status(got);
    EXPECT_TRUE(std::find(r.allowed.begin(), r.allowed.end(), st) != r.allowed.end())
        << r.what << " answered " << st << ": " << got;
    if (st == 503) EXPECT_NE(got.find(R"({"error":)"), std::string::npos) << got;
    if (r.path == "/pad/hello" && st == 200) token = json::parse(got.substr(got.find("\r\n\r\n") + 4))["token"];
  }
  {
    std::scoped_lock l(c.mu);
    EXPECT_TRUE(c.peerLocks.empty()) << "a wrong code was counted";
  }
  // Without the phone's token, /pad/in is answered at once; its body is never waited for.
  {
    int fd = open("127.0.0.2");
    testtools::sendAll(fd, head("/pad/in", "", 100) + "{");
    const std::string got = testtools::recvAll(fd);
    ::close(fd);
    EXPECT_EQ(status(got), 401) << got;
    EXPECT_NE(got.find(R"("unpaired":true)"), std::string::npos) << got;
  }
  // 400 such connections, from as many devices, add a bounded number of threads (the
  // server's own cap).
  const size_t before = testtools::threadCount();
  size_t peak = before;
  std::vector<int> many;
  for (int i = 0; i < 400; i++) {
    many.push_back(open("127.0." + std::to_string(3 + i / 250) + "." + std::to_string(i % 250 + 1)));
    testtools::sendAll(many.back(), head("/pad/in", "", 100) + "{");
    if (i % 50 == 0) peak = std::max(peak, testtools::threadCount());
  }
  for (int round = 0; round < 5; round++) {
    std::this_thread::sleep_for(100ms);
    peak = std::max(peak, testtools::threadCount());
  }
  EXPECT_LE(peak, before + 32) << before << " threads before, " << peak << " with 400 slow bodies";
  const std::string got = ask("/pad/in", token, R"({"b":1})", false);
  EXPECT_EQ(status(got), 200) << got;
  for (int fd : many) ::close(fd);
  for (int fd : slow) ::close(fd);
}

// Devices on the home network each get their share of the room for waiting bodies: one
// device that keeps pairing bodies waiting is told to try again once its share is
// spent, while another device's split pairing with the right code is served; the paired
// phone's inputs never wait behind the others, even with the whole room taken.
TEST(PadServer, EachDeviceHasItsShareOfWaitingBodiesAndThePhoneNeverWaitsBehindThem) {
  Pad p(false);
  ASSERT_TRUE(p.startWith([](http::ServerOptions& o) {
    o.maxGatheredBytes = 300;      // three waiting pairing bodies of 100 bytes
    o.maxGatheredPerDevice = 200;  // two of them from one device
    o.headerTimeout = std::chrono::seconds(3);
  }));
  padCtl& c = padControl();
  auto head = [&](const std::string& path, const std::string& token, size_t length) { return p.postHead(path, token, length); };
  auto status = [](const std::string& reply) { return reply.size() >= 12 ? std::stoi(reply.substr(9, 3)) : 0; };
  // One request from a device, its body 100 ms after its head.
  auto ask = [&](const std::string& from, const std::string& path, const std::string& token, const std::string& body) {
    int fd = testtools::connectLoopbackFrom(from, c.port);
    EXPECT_GE(fd, 0) << from;
    testtools::sendAll(fd, head(path, token, body.size()));
    std::this_thread::sleep_for(100ms);
    testtools::sendAll(fd, body);
    std::string got = testtools::recvAll(fd);
    ::close(fd);
    return got;
  };
  // Pairing bodies of 100 bytes kept waiting (one byte sent) by a device; the answer of
  // one refused at once.
  std::vector<int> waiting;
  auto hold = [&](const std::string& from) {
    int fd = testtools::connectLoopbackFrom(from, c.port);
    EXPECT_GE(fd, 0) << from;
    testtools::sendAll(fd, head("/pad/hello", "", 100) + "{");
    waiting.push_back(fd);
    pollfd pf{fd, POLLIN, 0};
    if (::poll(&pf, 1, 300) <= 0) return 0;  // waiting
    char buf[512];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n > 12 ? std::stoi(std::string(buf + 9, 3)) : -1;
  };
  std::string got = ask("127.0.0.9", "/pad/hello", "", R"({"code":"ABCD2345"})");
  ASSERT_EQ(status(got), 200) << got;
  EXPECT_EQ(hold("127.0.0.2"), 0);
  EXPECT_EQ(hold("127.0.0.2"), 0);
  EXPECT_EQ(hold("127.0.0.2"), 503) << "past its device's share";
  // Another device's split pairing with the right code: its own share is there.
  got = ask("127.0.0.8", "/pad/hello", "", R"({"code":"abcd2345"})");
  ASSERT_EQ(status(got), 200) << got;
  const std::string token = json::parse(got.substr(got.find("\r\n\r\n") + 4))["token"];
  EXPECT_EQ(hold("127.0.0.3"), 0);  // the last of the room
  EXPECT_EQ(hold("127.0.0.4"), 503) << "the room is full";
  // The paired phone (now the one on .8) is served whatever the others keep waiting.
  for (int i = 0; i < 3; i++) {
    got = ask("127.0.0.8", "/pad/in", token, R"({"g":0.5})");
    EXPECT_EQ(status(got), 200) << i << ": " << got;
  }
  {
    std::scoped_lock l(c.mu);
    EXPECT_TRUE(c.peerLocks.empty()) << "a wrong code was counted";
  }
  for (int fd : waiting) ::close(fd);
}

// Wrong codes from many rotating addresses: each device's list locks it, and the
// ceiling over all of them locks pairing for every device that sent one; while it
// holds, a device that sent none still has one code judged, so that the others can
// never keep the user's phone out, and at most kPadDevicesInLock devices guess at all;
// a locked device stays locked however many others come; a new code ends every lock.
TEST(PadPairing, ManyDevicesHitTheCeilingButCannotKeepOutAPhoneThatSentNoWrongCode) {
  Pad p;
  for (int i = 0; i < 10; i++) ASSERT_EQ(p.helloFrom("10.9.9.9", "ZZZZ2345"), 401) << i;
  ASSERT_EQ(p.helloFrom("10.9.9.9", "ABCD2345"), 429);
  // The devices of one network, three wrong codes each, in turns.
  int judged = 0, refused = 0;
  for (int round = 0; round < 3; round++)
    for (int i = 1; i <= 250; i++) {
      p.t += 5ms;
      const int st = p.helloFrom("10.1.0." + std::to_string(i), "ZZZZ2345");
      judged += st == 401;
      refused += st == 429;
    }
  EXPECT_EQ(judged, 250) << "one wrong code of each device judged";
  EXPECT_EQ(refused, 500);
  EXPECT_EQ(p.helloFrom("10.9.9.9", "ABCD2345"), 429);
  EXPECT_EQ(p.helloFrom("10.1.0.7", "ABCD2345"), 429) << "a device that sent a wrong code is locked out";
  EXPECT_EQ(p.helloFrom("192.168.1.40", "ABCD2345"), 200) << "the user's phone pairs";
  EXPECT_EQ(p.helloFrom("192.168.1.41", "ZZZZ2345"), 401);  // a device with no wrong code yet: judged
  EXPECT_EQ(p.helloFrom("192.168.1.41", "ABCD2345"), 429);
  // Past kPadDevicesInLock devices with a wrong code, no more are judged: what all of
  // them may guess is bounded, and so is what is kept of them.
  judged = 0;
  for (int i = 0; i < int(kPadDevicesInLock); i++) {
    p.t += 1ms;
    judged += p.helloFrom("10.2." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1), "ZZZZ2345") == 401;
  }
  EXPECT_EQ(judged, int(kPadDevicesInLock) - 1 - 250 - 1) << "beside 10.9.9.9, the 250 and 192.168.1.41";
  EXPECT_EQ(padControl().peerLocks.size(), kPadDevicesInLock);
  EXPECT_EQ(p.helloFrom("192.168.1.42", "ABCD2345"), 429);
  // Ten minutes on, the ceiling and the device's lock are over.
  p.t += 10min;
  EXPECT_EQ(p.helloFrom("10.9.9.9", "ABCD2345"), 200);
  EXPECT_EQ(p.helloFrom("10.1.0.7", "ABCD2345"), 200);
  // A new code (the desktop card) ends them at once.
  for (int i = 0; i < int(kPadWrongInAll); i++) p.helloFrom("10.3.0." + std::to_string(i % 200 + 1), "ZZZZ2345");
  EXPECT_EQ(p.helloFrom("10.3.0.1", "ABCD2345"), 429);
  {
    std::scoped_lock l(padControl().mu);
    padClearLocksLocked();
  }
  EXPECT_EQ(p.helloFrom("10.3.0.1", "ABCD2345"), 200);
}

// The paired phone's browser keeps connections alive between requests (parallel page
// loads, or stale ones after its Wi-Fi dropped), as many as one device may have: its
// pairing and its inputs are still served, one of those giving way each time.
TEST(PadServer, ThePhonesOwnIdleConnectionsNeverShutItOut) {
  Pad p(false);
  ASSERT_TRUE(p.startWith([](http::ServerOptions& o) { o.headerTimeout = std::chrono::seconds(60); }));
  const int port = padControl().port;
  const std::string phone = "127.0.0.5";
  auto status = [](const std::string& reply) { return reply.size() >= 12 ? std::stoi(reply.substr(9, 3)) : 0; };
  // One answer on a kept-alive connection (its body by Content-Length).
  auto answer = [](int fd) {
    std::string got;
    char buf[4096];
    for (;;) {
      const size_t head = got.find("\r\n\r\n");
      if (head != std::string::npos) {
        const size_t at = got.find("Content-Length: ");
        if (at != std::string::npos && got.size() >= head + 4 + std::stoul(got.substr(at + 16))) return got;
      }
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return got;
      got.append(buf, size_t(n));
    }
  };
  std::vector<int> kept;
  for (size_t i = 0; i < kPadConnsPerDevice; i++) {
    const int fd = testtools::connectLoopbackFrom(phone, port);
    ASSERT_GE(fd, 0);
    testtools::sendAll(fd, "GET /pad/manifest.webmanifest HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
    ASSERT_EQ(status(answer(fd)), 200) << i;
    kept.push_back(fd);
  }
  // A request on a new connection (asked again if it came before the last answered one
  // was back waiting).
  auto ask = [&](const std::string& path, const std::string& token, const std::string& body) {
    std::string got;
    for (auto until = PadClock::now() + 30s; PadClock::now() < until; std::this_thread::sleep_for(20ms)) {
      const int fd = testtools::connectLoopbackFrom(phone, port);
      if (fd < 0) continue;
      testtools::sendAll(fd, p.postHead(path, token, body.size()) + body);
      got = testtools::recvAll(fd);
      ::close(fd);
      if (status(got) != 0) break;
    }
    return got;
  };
  const std::string paired = ask("/pad/hello", "", R"({"code":"ABCD2345"})");
  ASSERT_EQ(status(paired), 200) << "pairing refused beside the phone's idle connections";
  const std::string token = json::parse(paired.substr(paired.find("\r\n\r\n") + 4))["token"];
  for (int i = 0; i < 3; i++) EXPECT_EQ(status(ask("/pad/in", token, R"({"g":0.5})")), 200) << i;
  for (int fd : kept) ::close(fd);
}

// Outside the PC's own IPv6 prefixes a device is its /64: the paired phone's device is
// favoured at the phone server's caps, and its own address besides, which the server
// makes a device of its own, so that a stranger in the /64 takes none of its places. A
// phone that moves to another address takes the favour with it.
TEST(PadServer, ThePairedPhonesAddressIsADeviceOfItsOwn) {
  Pad p(false);  // (no IPv6 prefix of the PC's own)
  std::function<bool(std::string_view)> favoured;
  ASSERT_TRUE(p.startWith([&](http::ServerOptions& o) { favoured = o.favouredDevice; }));
  ASSERT_TRUE(favoured);
  const http::Headers host{{"Host", "192.168.1.20:" + std::to_string(padControl().port)}};
  const http::Response paired = p.ask("/pad/hello", R"({"code":"ABCD2345"})", host, "2001:db8:1:2::10");
  ASSERT_EQ(paired.status, 200) << paired.body;
  const std::string token = json::parse(paired.body)["token"];
  struct Row {
    const char* device;
    bool favoured;
  };
  auto check = [&](const char* when, std::initializer_list<Row> rows) {
    for (const auto& r : rows) EXPECT_EQ(favoured(r.device), r.favoured) << when << ": " << r.device;
  };
  check("paired", {{"2001:0db8:0001:0002::/64", true},
                   {"2001:db8:1:2::10", true},
                   {"2001:db8:1:2::20", false},
                   {"2001:0db8:0001:0003::/64", false},
                   {"192.168.1.40", false}});
  http::Headers withToken = host;
  withToken.emplace("X-Pad-Token", token);
  ASSERT_EQ(p.ask("/pad/in", R"({"g":0.5})", withToken, "2001:db8:1:2::11").status, 200);
  check("moved", {{"2001:0db8:0001:0002::/64", true}, {"2001:db8:1:2::11", true}, {"2001:db8:1:2::10", false}});
}
}  // namespace
}  // namespace ov::pad
