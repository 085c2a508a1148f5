// The farm-control queue of the fake Hub: "/api/appctl/next" holds the request up
// to its wait value (or a shorter limit a test sets) until a command is queued,
// then answers the queued commands and the watch flag.
#pragma once
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include "fake_hub.h"
namespace fakehub {

class AppCtlQueue {
 public:
  explicit AppCtlQueue(FakeHub& hub);
  ~AppCtlQueue();  // releases held polls
  void push(const nlohmann::json& cmd);
  void setWatch(bool on);
  // Holds at most this long, whatever the wait value asks.
  void setHoldLimit(std::chrono::milliseconds limit);
  // Answers the next poll with this reply instead (once).
  void failNext(Reply r);
  size_t polls() const;

 private:
  struct State;
  std::shared_ptr<State> s_;
};
}  // namespace fakehub
