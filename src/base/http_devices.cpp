// The connections and waiting bodies of each device on the network, within their caps.
#include "base/http_devices.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "base/http.h"

namespace ov::http {
namespace {

struct V6Prefix {
  unsigned char net[16];
  int len;
};

bool inV6Prefix(const unsigned char* a, const V6Prefix& p) {
  const int whole = p.len / 8, bits = p.len % 8;
  if (std::memcmp(a, p.net, size_t(whole)) != 0) return false;
  if (bits == 0) return true;
  const auto mask = static_cast<unsigned char>(0xff << (8 - bits));
  return (a[whole] & mask) == (p.net[whole] & mask);
}

// The home network of one of the PC's own IPv6 addresses: its /64, whatever netmask its
// interface gives. A home network is a /64; a shorter netmask (a /48 VPN, 2002::/16)
// would count a whole outside range as home, a /128 would count none. Nothing for a
// link-local, loopback or IPv4-mapped address.
std::optional<V6Prefix> homePrefixOf(const in6_addr& a) {
  if (IN6_IS_ADDR_LINKLOCAL(&a) || IN6_IS_ADDR_V4MAPPED(&a) || IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a))
    return std::nullopt;
  V6Prefix p{};
  std::memcpy(p.net, a.s6_addr, 8);
  p.len = 64;
  return p;
}

// "2001:db8:1:2::9/48" (an address and its netmask's length, which is not used), or a
// bare address; nothing for text that is no IPv6 address.
std::optional<in6_addr> parseV6Address(const std::string& text) {
  in6_addr a{};
  if (::inet_pton(AF_INET6, text.substr(0, text.find('/')).c_str(), &a) != 1) return std::nullopt;
  return a;
}

// The home networks of the PC's own global IPv6 addresses.
std::vector<V6Prefix> machineV6Prefixes() {
  std::vector<V6Prefix> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET6 || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
      continue;
    if (auto p = homePrefixOf(reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr)) out.push_back(*p);
  }
  ::freeifaddrs(list);
  return out;
}

struct OnLinkList {
  std::mutex m;
  std::function<std::vector<std::string>()> fixed;  // tests
  std::vector<V6Prefix> read;
  std::chrono::steady_clock::time_point readAt{};
  bool once = false;
};

OnLinkList& onLinkList() {
  static OnLinkList o;
  return o;
}

// Whether the address is in one of the PC's own on-link prefixes (its interfaces are read
// again once what was read is a few seconds old: a network may renumber).
bool onLinkAddress(const unsigned char* a) {
  OnLinkList& o = onLinkList();
  std::scoped_lock l(o.m);
  if (o.fixed) {
    for (const auto& text : o.fixed()) {
      const auto addr = parseV6Address(text);
      const auto p = addr ? homePrefixOf(*addr) : std::nullopt;
      if (p && inV6Prefix(a, *p)) return true;
    }
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!o.once || now - o.readAt > std::chrono::seconds(5)) {
    o.read = machineV6Prefixes();
    o.readAt = now;
    o.once = true;
  }
  return std::any_of(o.read.begin(), o.read.end(), [&](const V6Prefix& p) { return inV6Prefix(a, p); });
}

}  // namespace

namespace testing {
void machineV6AddressesAre(std::function<std::vector<std::string>()> list) {
  OnLinkList& o = onLinkList();
  std::scoped_lock l(o.m);
  o.fixed = std::move(list);
}
}  // namespace testing

std::string deviceKey(std::string_view remoteAddr) {
  const std::string addr(remoteAddr);
  unsigned char b[16];
  if (::inet_pton(AF_INET6, addr.c_str(), b) != 1) return addr;  // IPv4 as it is
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  char out[64];
  if (std::equal(b, b + 12, kMapped)) {
    std::snprintf(out, sizeof out, "%u.%u.%u.%u", b[12], b[13], b[14], b[15]);
  } else if ((b[0] == 0xfe && (b[1] & 0xc0) == 0x80) || onLinkAddress(b)) {
    // Link-local, or in a prefix of the PC's own network: every device of the home
    // network is in fe80::/64 and in its /64, each by an address of its own.
    inet_ntop(AF_INET6, b, out, sizeof out);
  } else {
    std::snprintf(out, sizeof out, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", b[0], b[1], b[2], b[3], b[4], b[5], b[6],
                  b[7]);
  }
  return out;
}

namespace wire {

DeviceTicket& DeviceTicket::operator=(DeviceTicket&& o) noexcept {
  if (this != &o) {
    release();
    table_ = o.table_;
    use_ = std::move(o.use_);
    o.table_ = nullptr;
  }
  return *this;
}

void DeviceTicket::release() {
  if (table_ && use_) table_->give(*use_);
  table_ = nullptr;
  use_.reset();
}

DeviceTicket DeviceTable::take(const std::string& key, bool* atDeviceCap) {
  const size_t perDevice = opt_.maxConnsPerDevice;
  if (atDeviceCap) *atDeviceCap = false;
  auto full = [&](auto it) {
    const bool at = perDevice > 0 && it != devices_.end() && it->second->conns >= perDevice;
    if (at && atDeviceCap) *atDeviceCap = true;
    return at;
  };
  std::unique_lock l(m_);
  auto it = devices_.find(key);
  if (full(it)) return {};
  if (opt_.maxConns > 0 && all_ >= opt_.maxConns) {
    // Asked without the lock: the favoured test may take a lock of its owner's.
    l.unlock();
    const bool favoured = opt_.favouredDevice && opt_.favouredDevice(key);
    l.lock();
    if (!favoured) return {};
    it = devices_.find(key);  // the table may have changed meanwhile
    if (full(it)) return {};
  }
  if (it == devices_.end()) {
    auto use = std::make_shared<DeviceUse>();
    use->key = key;
    it = devices_.emplace(key, std::move(use)).first;
  }
  it->second->conns++;
  all_++;
  return DeviceTicket(this, it->second);
}

size_t DeviceTable::total() const {
  std::scoped_lock l(m_);
  return all_;
}

void DeviceTable::give(DeviceUse& use) {
  std::scoped_lock l(m_);
  all_--;
  // A device without connections is forgotten (its waiting bodies ended with them).
  if (--use.conns == 0) devices_.erase(use.key);
}

}  // namespace wire
}  // namespace ov::http
