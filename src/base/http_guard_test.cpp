// The peer guard of outgoing fetches, against scripted fake servers.
#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/http_client.h"
#include "fake_hub.h"

namespace ov::http {
namespace {

std::string refusalOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// Every address of this PC's interfaces (IPv4 and IPv6, loopback included).
std::vector<std::string> addressesOfThisPC() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::vector<std::string> out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr) continue;
    char buf[INET6_ADDRSTRLEN] = {};
    if (i->ifa_addr->sa_family == AF_INET)
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, buf, sizeof buf);
    else if (i->ifa_addr->sa_family == AF_INET6)
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr, buf, sizeof buf);
    if (buf[0]) out.push_back(buf);
  }
  freeifaddrs(list);
  return out;
}

// An IPv4 address of this PC outside loopback, or "" when there is none.
std::string otherAddressOfThisPC() {
  for (const auto& a : addressesOfThisPC())
    if (a.find(':') == std::string::npos && a.rfind("127.", 0) != 0) return a;
  return "";
}

// Presents the fake server on `port` to the guard as a host on the public internet (or
// as the address given).
struct SeenAsPublic {
  explicit SeenAsPublic(int port, std::string ip = "93.184.216.34") {
    testing::seePeerAs([port, ip](std::string_view, int p) { return p == port ? ip : std::string(); });
  }
  ~SeenAsPublic() { testing::seePeerAs(nullptr); }
};

TEST(PeerGuard, AddressClassesByPolicy) {
  struct Case {
    const char* ip;
    bool pub, priv, local;
  };
  const Case cases[] = {
      {"93.184.216.34", true, true, true},
      {"2606:4700::1111", true, true, true},
      {"[2606:4700::1111]", true, true, true},
      {"127.0.0.1", false, false, true},
      {"127.255.0.9", false, false, true},
      {"::1", false, false, true},
      {"::ffff:127.0.0.1", false, false, true},
      {"10.1.2.3", false, true, true},
      {"172.16.0.1", false, true, true},
      {"172.31.255.255", false, true, true},
      {"172.32.0.1", true, true, true},
      {"192.168.1.10", false, true, true},
      {"::ffff:192.168.1.10", false, true, true},
      {"::ffff:c0a8:010a", false, true, true},
      {"100.64.0.1", false, true, true},
      {"100.127.255.255", false, true, true},
      {"100.128.0.1", true, true, true},
      {"fd12:3456::1", false, true, true},
      {"169.254.169.254", false, false, true},
      {"fe80::1%eth0", false, false, true},
      {"0.0.0.0", false, false, false},
      {"0.1.2.3", false, false, false},
      {"::", false, false, false},
      {"224.0.0.1", false, false, false},
      {"239.255.255.250", false, false, false},
      {"ff02::1", false, false, false},
      {"255.255.255.255", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(peerAllowed(c.ip, Reach::Public), c.pub) << c.ip;
    EXPECT_EQ(peerAllowed(c.ip, Reach::Private), c.priv) << c.ip;
    EXPECT_EQ(peerAllowed(c.ip, Reach::Local), c.local) << c.ip;
    EXPECT_TRUE(peerAllowed(c.ip, Reach::Any)) << c.ip;
  }
  // names and junk are no addresses, whatever the policy
  for (const char* junk : {"localhost", "", "1.2.3", "127.0.0.1:80", "::1]"})
    for (Reach reach : {Reach::Any, Reach::Public, Reach::Private, Reach::Local})
      EXPECT_FALSE(peerAllowed(junk, reach)) << junk;
}

TEST(PeerGuard, TheOwnListenAddressIsNeverReachedByUserAddresses) {
  struct Case {
    const char *ip, *self;
    int port;
    bool allowed;
  };
  const std::string here = otherAddressOfThisPC();
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1:47321", 47321, false},
      {"127.0.0.2", "127.0.0.1:47321", 47321, false},
      {"::1", "127.0.0.1:47321", 47321, false},
      {"::ffff:127.0.0.1", "127.0.0.1:47321", 47321, false},
      {"127.0.0.1", "localhost:47321", 47321, false},
      {"127.0.0.1", "127.0.0.1:47321", 8000, true},
      {"192.168.1.5", "192.168.1.5:47321", 47321, false},
      {"192.168.1.6", "192.168.1.5:47321", 47321, true},
      {"192.168.1.6", "0.0.0.0:47321", 47321, true},  // not an address of this PC
  };
  for (const auto& c : cases)
    EXPECT_EQ(peerAllowed(c.ip, c.port, Reach::Local, c.self), c.allowed) << c.ip << " vs " << c.self;
  if (!here.empty()) {
    EXPECT_FALSE(peerAllowed(here, 47321, Reach::Local, "0.0.0.0:47321"));
    EXPECT_FALSE(peerAllowed(here, 47321, Reach::Local, ":47321"));
    EXPECT_TRUE(peerAllowed(here, 47322, Reach::Local, "0.0.0.0:47321"));
  }
  // the listen address only matters for addresses the user typed
  EXPECT_TRUE(peerAllowed("93.184.216.34", 47321, Reach::Public, "0.0.0.0:47321"));
}

TEST(PeerGuard, LoopbackIsRefusedForDirectoryAndOwnListsAndAllowedForUserAddresses) {
  fakehub::FakeHub station;
  station.on("GET", "/live", fakehub::Reply::make(200, "audio", "audio/mpeg"));
  const std::string byName = "http://localhost:" + std::to_string(station.port()) + "/live";
  for (Reach reach : {Reach::Public, Reach::Private}) {
    FetchOptions o;
    o.reach = reach;
    std::string err = refusalOf([&] { fetch(station.url() + "/live", o); });
    EXPECT_EQ(err, "Get \"" + station.url() + "/live\": connection to 127.0.0.1 not allowed");
    // a name that resolves to this PC is tested on what it resolves to
    err = refusalOf([&] { fetch(byName, o); });
    EXPECT_NE(err.find("not allowed"), std::string::npos) << err;
  }
  EXPECT_EQ(station.connections(), 0u);
  EXPECT_EQ(station.count("GET", "/live"), 0u);

  FetchOptions user;
  user.reach = Reach::Local;
  user.self = "127.0.0.1:47321";
  EXPECT_EQ(fetch(station.url() + "/live", user).body, "audio");
  EXPECT_EQ(fetch(byName, user).body, "audio");
  // our own server: no relay loop through a user's address
  user.self = "127.0.0.1:" + std::to_string(station.port());
  EXPECT_NE(refusalOf([&] { fetch(byName, user); }).find("connection to "), std::string::npos);
  EXPECT_EQ(station.count("GET", "/live"), 2u);
}

TEST(PeerGuard, AConnectionKeptFromAnUnguardedFetchIsTestedAgain) {
  fakehub::FakeHub hub;
  hub.on("GET", "/a", fakehub::Reply::make(200, "x", "text/plain"));
  EXPECT_EQ(fetch(hub.url() + "/a").status, 200);  // leaves its connection in the shared cache
  FetchOptions o;
  o.reach = Reach::Public;
  EXPECT_NE(refusalOf([&] { fetch(hub.url() + "/a", o); }).find("connection to 127.0.0.1 not allowed"),
            std::string::npos);
  EXPECT_EQ(hub.count("GET", "/a"), 1u);
}

TEST(PeerGuard, EveryRedirectIsTestedAtConnectTime) {
  fakehub::FakeHub inside;
  inside.fallback(fakehub::Reply::make(200, "secret", "text/plain"));

  // A user's address that redirects to our own listen address (by another name).
  fakehub::FakeHub first;
  first.on("GET", "/go", fakehub::Reply::redirect("http://localhost:" + std::to_string(inside.port()) + "/admin"));
  FetchOptions user;
  user.reach = Reach::Local;
  user.self = "127.0.0.1:" + std::to_string(inside.port());
  std::string err = refusalOf([&] { fetch(first.url() + "/go", user); });
  EXPECT_NE(err.find("\"http://localhost:" + std::to_string(inside.port()) + "/admin\": connection to "),
            std::string::npos)
      << err;
  EXPECT_EQ(first.count("GET", "/go"), 1u);

  // A directory station on a public address that redirects into this PC.
  fakehub::FakeHub outside;
  SeenAsPublic seen(outside.port());
  outside.on("GET", "/go", fakehub::Reply::redirect(inside.url() + "/admin"));
  outside.on("GET", "/ok", fakehub::Reply::make(200, "fine", "text/plain"));
  FetchOptions dir;
  dir.reach = Reach::Public;
  EXPECT_EQ(fetch(outside.url() + "/ok", dir).body, "fine");
  err = refusalOf([&] { fetch(outside.url() + "/go", dir); });
  EXPECT_EQ(err, "Get \"" + inside.url() + "/admin\": connection to 127.0.0.1 not allowed");
  EXPECT_EQ(outside.count("GET", "/go"), 1u);
  EXPECT_EQ(inside.requests().size(), 0u);

  // A proxy from the environment is not used by a guarded fetch: it would hide the peer.
  ::setenv("http_proxy", inside.url().c_str(), 1);
  std::string body;
  err = refusalOf([&] { body = fetch(outside.url() + "/ok", dir).body; });
  ::unsetenv("http_proxy");
  EXPECT_EQ(err, "");
  EXPECT_EQ(body, "fine");
  EXPECT_EQ(inside.requests().size(), 0u);
}

// This PC's own addresses are this PC, whatever range they are in: a public-range
// address of its first interface or a global IPv6 address never passes the public rule,
// neither when a connection opens nor when a kept one is used again.
TEST(PeerGuard, ThisPCsOwnAddressesAreNeverPublic) {
  {
    // This PC seen with addresses in every range, whatever the machine's own are.
    struct Own {
      Own() {
        testing::ownAddressesAre(
            [] { return std::vector<std::string>{"203.0.113.7", "192.168.77.5", "10.4.4.4", "2001:db8::77", "fd00::5"}; });
      }
      ~Own() { testing::ownAddressesAre(nullptr); }
    } own;
    struct Case {
      const char* ip;
      bool pub, priv;
    } cases[] = {
        {"203.0.113.7", false, false}, {"::ffff:203.0.113.7", false, false}, {"192.168.77.5", false, false},
        {"10.4.4.4", false, false},    {"2001:db8::77", false, false},       {"fd00::5", false, false},
        {"203.0.113.8", true, true},   {"192.168.77.6", false, true},        {"fd00::6", false, true},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(peerAllowed(c.ip, Reach::Public), c.pub) << c.ip;
      EXPECT_EQ(peerAllowed(c.ip, 443, Reach::Public, ""), c.pub) << c.ip;
      EXPECT_EQ(peerAllowed(c.ip, Reach::Private), c.priv) << c.ip;
      EXPECT_EQ(peerAllowed(c.ip, 80, Reach::Private, ""), c.priv) << c.ip;
      EXPECT_TRUE(peerAllowed(c.ip, 80, Reach::Local, "127.0.0.1:47321")) << c.ip;  // the user typed it
    }
    // A station of the user's own list served on this PC and reached by its network
    // address is refused when the connection opens.
    fakehub::FakeHub site;
    site.on("GET", "/live", fakehub::Reply::make(200, "audio", "audio/mpeg"));
    SeenAsPublic seen(site.port(), "192.168.77.5");
    FetchOptions o;
    o.reach = Reach::Private;
    EXPECT_EQ(refusalOf([&] { fetch(site.url() + "/live", o); }),
              "Get \"" + site.url() + "/live\": connection to 127.0.0.1 not allowed");
    EXPECT_EQ(site.count("GET", "/live"), 0u);
  }
  const auto own = addressesOfThisPC();
  ASSERT_FALSE(own.empty());
  for (const auto& a : own) {
    EXPECT_FALSE(peerAllowed(a, Reach::Public)) << a;
    EXPECT_FALSE(peerAllowed(a, 443, Reach::Public, "")) << a;
  }
  EXPECT_TRUE(peerAllowed("93.184.216.34", Reach::Public));

  const std::string here = otherAddressOfThisPC();
  if (here.empty()) return;  // only loopback here: the table above is all there is to test
  // The feed site listens on loopback and is shown to the guard as this PC's own network
  // address, as a site served on this PC and reached by that address is (the refusal
  // names the address the socket was opened to).
  fakehub::FakeHub site;
  SeenAsPublic seen(site.port(), here);
  site.on("GET", "/feed", fakehub::Reply::make(200, "<rss/>", "text/xml"));
  FetchOptions o;
  o.reach = Reach::Public;
  EXPECT_EQ(refusalOf([&] { fetch(site.url() + "/feed", o); }),
            "Get \"" + site.url() + "/feed\": connection to 127.0.0.1 not allowed");
  EXPECT_EQ(site.connections(), 0u);
  // A connection an unguarded fetch left in the shared cache is tested again.
  EXPECT_EQ(fetch(site.url() + "/feed").body, "<rss/>");
  EXPECT_EQ(refusalOf([&] { fetch(site.url() + "/feed", o); }),
            "Get \"" + site.url() + "/feed\": connection to 127.0.0.1 not allowed");
  EXPECT_EQ(site.count("GET", "/feed"), 1u);
}

}  // namespace
}  // namespace ov::http
