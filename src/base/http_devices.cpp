// The connections and waiting bodies of each device on the network, within their caps.
#include "base/http_devices.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

#include "base/http.h"

namespace ov::http {

std::string deviceKey(std::string_view remoteAddr) {
  const std::string addr(remoteAddr);
  unsigned char b[16];
  if (::inet_pton(AF_INET6, addr.c_str(), b) != 1) return addr;  // IPv4 as it is
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  char out[64];
  if (std::equal(b, b + 12, kMapped)) {
    std::snprintf(out, sizeof out, "%u.%u.%u.%u", b[12], b[13], b[14], b[15]);
  } else if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) {
    // Link-local: every device of the home network is in fe80::/64, each by an address
    // of its own.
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
