/*
 * Implements a long poll as a route script that blocks its server thread on a condition variable.
 * Test calls change the shared state under its mutex, and a push or the destructor wakes the held
 * polls.
 */
#include "fake_hub_appctl.h"
#include <condition_variable>
#include <mutex>
#include <optional>
namespace fakehub {

// Shared with the route script, which the hub keeps after the queue object has gone.
struct AppCtlQueue::State {
  std::mutex mu;
  std::condition_variable cv;
  nlohmann::json cmds = nlohmann::json::array();
  bool watch = false, closed = false;
  std::chrono::milliseconds limit = std::chrono::hours(1);
  std::optional<Reply> fail;
  size_t polls = 0;
};

AppCtlQueue::AppCtlQueue(FakeHub& hub) : s_(std::make_shared<State>()) {
  hub.on("GET", "/api/appctl/next", [s = s_](const Seen& req) {
    std::unique_lock l(s->mu);
    ++s->polls;
    // Checked before the hold, so a poll already waiting is not failed; the next one to arrive is.
    if (s->fail) {
      Reply r = *s->fail;
      s->fail.reset();
      return r;
    }
    long wait = 0;
    try {
      wait = std::stol(req.query("wait"));
    } catch (...) {
      wait = 0;
    }
    // wait=25 with a limit of 200 ms holds for 200 ms; a missing or non-numeric wait answers at
    // once.
    auto hold = std::min<std::chrono::milliseconds>(std::chrono::seconds(wait), s->limit);
    // setWatch does not wake this wait, so a new flag travels with the next answer.
    s->cv.wait_for(l, hold, [&] { return s->closed || !s->cmds.empty(); });
    nlohmann::json out = {{"cmds", s->cmds}, {"watch", s->watch}};
    s->cmds = nlohmann::json::array();
    return Reply::json(out);
  });
}

AppCtlQueue::~AppCtlQueue() {
  std::scoped_lock l(s_->mu);
  // Stays set, so later polls are answered without being held.
  s_->closed = true;
  s_->cv.notify_all();
}

void AppCtlQueue::push(const nlohmann::json& cmd) {
  std::scoped_lock l(s_->mu);
  s_->cmds.push_back(cmd);
  s_->cv.notify_all();
}

void AppCtlQueue::setWatch(bool on) {
  std::scoped_lock l(s_->mu);
  s_->watch = on;
}

void AppCtlQueue::setHoldLimit(std::chrono::milliseconds limit) {
  std::scoped_lock l(s_->mu);
  s_->limit = limit;
}

void AppCtlQueue::failNext(Reply r) {
  std::scoped_lock l(s_->mu);
  s_->fail = std::move(r);
}

size_t AppCtlQueue::polls() const {
  std::scoped_lock l(s_->mu);
  return s_->polls;
}
}  // namespace fakehub
