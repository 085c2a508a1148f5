// What each device on the network holds of a server: its connections, counted when they
// are accepted, and the bytes its waiting bodies hold. Private to the local server's units.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/http.h"

namespace ov::http::wire {

class DeviceTable;

// One device's share of the server.
struct DeviceUse {
  std::string key;  // deviceKey of its address
  size_t conns = 0;  // under the table's lock
  std::atomic<size_t> gathered{0};  // bytes its waiting bodies hold of the budget
};

// One connection's place in its device's count, given back when the connection ends.
class DeviceTicket {
 public:
  DeviceTicket() = default;
  DeviceTicket(DeviceTable* table, std::shared_ptr<DeviceUse> use) : table_(table), use_(std::move(use)) {}
  DeviceTicket(const DeviceTicket&) = delete;
  DeviceTicket& operator=(const DeviceTicket&) = delete;
  DeviceTicket(DeviceTicket&& o) noexcept : table_(o.table_), use_(std::move(o.use_)) { o.table_ = nullptr; }
  DeviceTicket& operator=(DeviceTicket&& o) noexcept;
  ~DeviceTicket() { release(); }
  explicit operator bool() const { return use_ != nullptr; }
  // The bytes its device's waiting bodies hold, or nullptr for a connection not counted.
  std::atomic<size_t>* gathered() const { return use_ ? &use_->gathered : nullptr; }
  // Whether it counts for this device.
  bool of(const std::string& key) const { return use_ && use_->key == key; }

 private:
  void release();
  DeviceTable* table_ = nullptr;
  std::shared_ptr<DeviceUse> use_;
};

// The connections of every device, within a cap per device and one in all. Outlives
// every connection it counted.
class DeviceTable {
 public:
  // By the options' maxConnsPerDevice, maxConns and favouredDevice (read as it counts).
  explicit DeviceTable(const ServerOptions& opt) : opt_(opt) {}
  // A place for one more connection of this device; empty when a cap refuses it, with
  // atDeviceCap set when it was the device's own cap.
  DeviceTicket take(const std::string& key, bool* atDeviceCap = nullptr);
  size_t total() const;

 private:
  friend class DeviceTicket;
  void give(DeviceUse& use);
  const ServerOptions& opt_;
  mutable std::mutex m_;
  std::unordered_map<std::string, std::shared_ptr<DeviceUse>> devices_;
  size_t all_ = 0;  // every connection counted
};

}  // namespace ov::http::wire
