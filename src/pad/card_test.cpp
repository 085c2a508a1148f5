// The phone controller's card: the addresses offered, the status record and the changes
// "/api/pad" takes from our own page only.
#include "pad/card.h"

#include <gtest/gtest.h>

#include <fstream>

#include "pad/test_pad.h"
#include "shell/tables.h"
#include "unwritable.h"

namespace ov::pad {
namespace {
using namespace std::chrono_literals;

TEST(PadAddresses, PrivateFirstSortedElseTheRouteAddress) {
  for (const char* yes : {"10.0.0.1", "172.16.0.1", "172.31.255.255", "192.168.1.20", "::ffff:192.168.1.20"})
    EXPECT_TRUE(isPrivateV4(yes)) << yes;
  for (const char* no : {"172.15.0.1", "172.32.0.1", "192.169.0.1", "8.8.8.8", "fd00::1", "::1", "", "host.lan"})
    EXPECT_FALSE(isPrivateV4(no)) << no;
  struct Case {
    std::string udp;
    std::vector<std::string> ifaces, want;
  } cases[] = {
      {"192.168.1.20", {"192.168.1.20", "10.0.0.5", "172.20.0.2", "8.8.4.4"}, {"192.168.1.20", "10.0.0.5", "172.20.0.2"}},
      {"8.8.4.4", {"8.8.4.4", "192.168.1.20"}, {"192.168.1.20"}},  // one private, one public: the private one
      {"81.2.3.4", {"81.2.3.4"}, {"81.2.3.4"}},                    // only a public one: offered anyway
      {"127.0.0.1", {}, {}},
      {"0.0.0.0", {}, {}},
      {"", {"fe80::1"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(padIPsFrom(c.udp, c.ifaces), c.want) << c.udp;
  // The real system answers dotted IPv4 texts only (whatever the machine has).
  for (const auto& a : padIPsFrom("", {})) EXPECT_NE(a.find('.'), std::string::npos);
}

struct Card : Pad {
  std::vector<std::string> offered = {"192.168.1.20", "10.0.0.7"};
  Card() : Pad(false) {
    padHooks().ips = [this] { return offered; };
  }
  http::Response api(const std::string& method, const std::string& body = "", const std::string& origin = "") {
    http::Request req;
    req.method = method;
    req.path = req.target = "/api/pad";
    req.body = body;
    req.headers.emplace("Host", shell::listenAddr());
    if (!origin.empty()) req.headers.emplace("Origin", origin);
    http::Response res;
    padAPI(req, res);
    return res;
  }
  json status(const std::string& method = "GET", const std::string& body = "") {
    auto r = api(method, body);
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body);
  }
};

TEST(PadCard, OffByDefaultThenOnWithTheQRCode) {
  Card c;
  json s = c.status();
  EXPECT_EQ(s["on"], false);
  EXPECT_EQ(s["listening"], false);
  EXPECT_EQ(s["port"], 0);
  EXPECT_FALSE(s.contains("url"));
  EXPECT_EQ(s["code"].get<std::string>().size(), 8u);
  // A foreign page can't switch it on; a GET changes nothing.
  EXPECT_EQ(c.api("POST", R"({"on":true})", "http://evil.example").status, 403);
  EXPECT_EQ(c.api("POST", R"({"on":true})", "http://evil.example").body, "no\n");
  EXPECT_EQ(c.status("GET", R"({"on":true})")["listening"], false);
  EXPECT_EQ(c.api("POST", "not json").status, 400);

  s = c.status("POST", R"({"on":true})");
  const int port = padControl().port;
  EXPECT_EQ(s["listening"], true);
  EXPECT_EQ(s["port"], port);
  const std::string code = s["code"];
  EXPECT_EQ(s["url"], "http://192.168.1.20:" + std::to_string(port) + "/pad#" + code);
  EXPECT_EQ(s["addr"], "192.168.1.20:" + std::to_string(port));
  const std::string svg = s["qr"];
  EXPECT_NE(svg.find(R"(viewBox="0 0 37 37")"), std::string::npos) << svg.substr(0, 200);
  EXPECT_NE(svg.find(R"(width="222")"), std::string::npos);
  EXPECT_EQ(fs::status(padCfgPath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(readFile(padCfgPath()).value_or("").find("\"on\": true"), std::string::npos);
  EXPECT_EQ(s["paired"], false);
  EXPECT_EQ(s["connected"], false);
  EXPECT_EQ(s["game"], false);

  // Without any address: no URL, and the card says why.
  c.offered.clear();
  s = c.status();
  EXPECT_EQ(s["err"], "This PC doesn't seem to be on a home network (no Wi-Fi / network address found).");
  EXPECT_FALSE(s.contains("qr"));
  EXPECT_FALSE(s.contains("addr"));

  EXPECT_EQ(c.status("POST", R"({"on":false})")["listening"], false);
}

TEST(PadCard, AddressChoice) {
  Card c;
  struct Step {
    std::string body;
    std::vector<std::string> offered;
    std::string ip, saved;
  } steps[] = {
      {"{}", {"192.168.1.20", "10.0.0.7"}, "192.168.1.20", ""},
      {R"({"ip":"10.0.0.7"})", {"192.168.1.20", "10.0.0.7"}, "10.0.0.7", "10.0.0.7"},
      {R"({"ip":"host.lan"})", {"192.168.1.20", "10.0.0.7"}, "10.0.0.7", "10.0.0.7"},
      {R"({"ip":""})", {"192.168.1.20", "10.0.0.7"}, "10.0.0.7", "10.0.0.7"},
      {"{}", {"192.168.1.21"}, "192.168.1.21", "10.0.0.7"},  // no longer offered: the first, setting kept
      {R"({"ip":"fd00::5"})", {"192.168.1.21"}, "192.168.1.21", "fd00::5"},
  };
  for (const auto& st : steps) {
    c.offered = st.offered;
    const json s = c.status("POST", st.body);
    EXPECT_EQ(s["ip"], st.ip) << st.body;
    EXPECT_EQ(s["ips"], json(st.offered)) << st.body;
    const json file = json::parse(readFile(padCfgPath()).value_or("{}"));
    EXPECT_EQ(file.value("ip", ""), st.saved) << st.body;
  }
}

TEST(PadCard, NewCodeUnpairsAndLiftsTheLockOut) {
  Card c;
  c.status("POST", R"({"on":true})");
  const std::string code = padControl().settings.code;
  auto hi = c.hello(code);
  const std::string token = hi["token"];
  EXPECT_EQ(c.call("/pad/in", R"({"s":0.5})", token).status, 200);
  EXPECT_EQ(c.status()["paired"], true);
  EXPECT_EQ(c.status()["connected"], true);
  c.t += 3s;
  EXPECT_EQ(c.status()["connected"], false);  // paired, not sending
  for (int i = 0; i < 10; i++) c.hello("WRONGWR2");
  EXPECT_EQ(c.call("/pad/hello", json{{"code", code}}.dump()).status, 429);

  const json s = c.status("POST", R"({"newCode":true})");
  EXPECT_NE(s["code"], code);
  EXPECT_EQ(s["paired"], false);
  EXPECT_NE(c.inXML().find(R"(<pad on="0")"), std::string::npos) << c.inXML();
  auto r = c.call("/pad/in", R"({"s":0.5})", token);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(json::parse(r.body)["unpaired"], true);
  EXPECT_EQ(c.hello(s["code"])["ok"], true);  // the lock-out went with the old code
}

// A change the settings file cannot take (its folder read-only, the disk full) is said as
// not made: the reply fails and the card says why, and the settings in force stay those
// of the file, the pairing code above all; only a switch-off holds all the same, and says
// that it is not kept.
TEST(PadCard, AChangeThatCannotBeSavedIsSaidAndTheFileStaysInForce) {
  struct Change {
    const char* body;
    bool on, listening;
    const char* said;  // how the card's text begins
  } changes[] = {
      {R"({"newCode":true})", true, true, "The new pairing code couldn't be saved ("},
      {R"({"ip":"10.0.0.7"})", true, true, "The change couldn't be saved ("},
      {R"({"on":false})", false, false, "Switched off, but that couldn't be saved ("},
      {R"({"on":true})", false, false, "The change couldn't be saved ("},
  };
  for (const auto& f : ::testtools::writeFaults()) {
    Card c;
    ASSERT_EQ(c.status("POST", R"({"on":true})")["listening"], true) << f.what;
    ASSERT_EQ(c.hello("ABCD2345")["ok"], true);
    const std::string file = readFile(padCfgPath()).value_or("");
    ASSERT_FALSE(file.empty());
    {
      bool ok = false;
      auto fault = f.make(padCfgPath().parent_path(), ok);
      if (!ok) {
        ADD_FAILURE() << f.what << " cannot be made here";
        continue;
      }
      for (const auto& ch : changes) {
        const http::Response r = c.api("POST", ch.body);
        EXPECT_EQ(r.status, 500) << f.what << " " << ch.body;
        const json s = json::parse(r.body);
        EXPECT_EQ(s["code"], "ABCD2345") << f.what << " " << ch.body;
        EXPECT_EQ(s["ip"], "192.168.1.20") << f.what << " " << ch.body;
        EXPECT_EQ(s["on"], ch.on) << f.what << " " << ch.body;
        EXPECT_EQ(s["listening"], ch.listening) << f.what << " " << ch.body;
        EXPECT_TRUE(s.value("saveErr", "").starts_with(ch.said)) << f.what << " " << ch.body << ": " << s.dump();
        EXPECT_EQ(c.status()["saveErr"], s["saveErr"]) << "the card says it until a change is saved";
        if (std::string_view(ch.body) == R"({"newCode":true})")
          EXPECT_EQ(c.status("GET")["paired"], true) << "the phone of the code in force stays paired";
      }
    }
    EXPECT_EQ(readFile(padCfgPath()).value_or(""), file) << f.what;
    // The code in force is the file's: it is what the next start reads.
    {
      padCtl& ctl = padControl();
      std::scoped_lock l(ctl.mu);
      ctl.loaded = false;
      padLoadCfg();
      EXPECT_EQ(ctl.settings.code, "ABCD2345") << f.what;
      EXPECT_TRUE(ctl.settings.on) << f.what;
    }
    // Once a change is saved, the card no longer says anything of it.
    const json saved = c.status("POST", R"({"newCode":true})");
    EXPECT_FALSE(saved.contains("saveErr")) << saved.dump();
    EXPECT_NE(saved["code"], "ABCD2345");
  }
}

// What the card says of a change the file couldn't take is in words (the system's go to the
// log), and goes once nothing is pending: when the folder can be written again, the next
// look at the card writes the settings in force (a switch-off is kept then).
TEST(PadCard, AChangeNotSavedIsSaidInWordsUntilTheFileHoldsTheSettingsInForce) {
  struct Change {
    const char* body;
    bool onAfter;  // in force, and in the file once it can be written
  } changes[] = {{R"({"on":false})", false}, {R"({"ip":"10.0.0.7"})", true}};
  for (const auto& f : ::testtools::writeFaults())
    for (const auto& ch : changes) {
      Card c;
      ASSERT_EQ(c.status("POST", R"({"on":true})")["listening"], true) << f.what;
      const fs::path dir = padCfgPath().parent_path();
      {
        bool ok = false;
        auto fault = f.make(dir, ok);
        if (!ok) {
          ADD_FAILURE() << f.what << " cannot be made here";
          continue;
        }
        const std::string said = json::parse(c.api("POST", ch.body).body).value("saveErr", "");
        EXPECT_NE(said.find("(the " + std::string(f.what == std::string("a full disk") ? "disk of the folder " : "folder ") +
                            dir.string()),
                  std::string::npos)
            << f.what << " " << ch.body << ": " << said;
        for (const char* raw : {"Operation not permitted", "Permission denied", "File too large", "write "})
          EXPECT_EQ(said.find(raw), std::string::npos) << f.what << " " << ch.body << ": " << said;
        EXPECT_EQ(c.status()["saveErr"], said) << "said while the file still can't be written";
      }
      const json s = c.status();
      EXPECT_FALSE(s.contains("saveErr")) << f.what << " " << ch.body << ": " << s.dump();
      EXPECT_EQ(s["on"], ch.onAfter) << f.what << " " << ch.body;
      const json file = json::parse(readFile(padCfgPath()).value_or("{}"));
      EXPECT_EQ(file.value("on", !ch.onAfter), ch.onAfter) << f.what << " " << ch.body << ": " << file.dump();
    }
}

// Wrong codes from the network past the ceiling lock pairing for the devices that sent
// them: the card says so and when it opens, until it does or a new code ends it; wrong
// codes that keep coming from devices with none before renew it, and the card says that too.
TEST(PadCard, SaysWhenWrongCodesFromTheNetworkLockPairing) {
  Card c;
  c.status("POST", R"({"on":true})");
  using Wall = std::chrono::system_clock;
  padHooks().wallNow = [&c, from = c.t] {
    return Wall::time_point(std::chrono::seconds(1700000000)) + std::chrono::duration_cast<Wall::duration>(c.t - from);
  };
  EXPECT_FALSE(c.status().contains("lockOpens"));
  auto flood = [&] {
    for (int i = 0; i < int(kPadWrongInAll); i++) c.helloFrom("10.1.0." + std::to_string(i % 20 + 1), "WRONGWR2");
  };
  flood();
  json s = c.status();
  EXPECT_EQ(s["lockOpens"], (1700000000LL + 600) * 1000);
  EXPECT_FALSE(s.contains("lockRenewed"));
  c.t += 9min;
  EXPECT_EQ(c.status()["lockOpens"], (1700000000LL + 600) * 1000);
  // A burst from devices that sent none yet, each judged once: the end moves on.
  for (int i = 0; i < int(kPadWrongInAll); i++) EXPECT_EQ(c.helloFrom("10.2.0." + std::to_string(i + 1), "WRONGWR2"), 401) << i;
  s = c.status();
  EXPECT_EQ(s["lockOpens"], (1700000000LL + 540 + 600) * 1000);
  EXPECT_EQ(s["lockRenewed"], true);
  c.t += 10min;
  s = c.status();
  EXPECT_FALSE(s.contains("lockOpens"));
  EXPECT_FALSE(s.contains("lockRenewed"));
  flood();  // a lock of its own, not a renewed one
  s = c.status();
  EXPECT_TRUE(s.contains("lockOpens"));
  EXPECT_FALSE(s.contains("lockRenewed"));
  EXPECT_FALSE(c.status("POST", R"({"newCode":true})").contains("lockOpens"));
}
}  // namespace
}  // namespace ov::pad
