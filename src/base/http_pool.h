// The threads that serve the local server's connections: the watchers and the pool of
// workers. Private to the local server's units.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/http.h"
#include "base/http_conn.h"

namespace ov::http::wire {

// Workers for connections that found every serving slot taken. At most max connections
// are served at once, by watchers and workers together: each holds one of the slots
// while it serves. A queued connection gets a worker on demand (while a slot is free, up
// to the cap); workers leave after a quiet spell.
class WorkerPool {
 public:
  explicit WorkerPool(size_t maxWorkers) : max_(std::max<size_t>(1, maxWorkers)) {}
  // A connection to serve once a slot is free.
  void queue(std::function<void()> fn);
  // A slot for a watcher that serves a connection itself; false when none is free that a
  // queued task is not about to take (the connection then goes to the queue instead).
  bool trySlot();
  void releaseSlot();
  // Waits for the workers to finish what is queued and leave.
  void shutdown();

 private:
  bool runnable() const;
  void wakeWorker();
  void work();

  std::mutex m_;
  std::condition_variable cv_, done_;
  std::deque<std::function<void()>> jobs_;
  size_t max_;
  size_t workers_ = 0, idle_ = 0;
  size_t busy_ = 0;  // slots taken: tasks being run and connections served by watchers
  bool stopping_ = false;
};

// A connection waiting for its next request (or its first), for the rest of a head or
// of a body that comes slowly, or lingering after an answer, holds no thread: it is watched (epoll) by the watcher threads,
// which wait on every such connection at once. The watcher that its bytes wake takes
// them in; once the head is whole it serves the connection and then waits again,
// taking the next connection that is ready without sleeping when there is one. A
// watcher that takes a connection to serve while no other is waiting starts one more
// (up to the worker cap), so that requests that wait long cannot hold up the others.
// One still silent, or its head still not whole, at its deadline (the head timeout from
// when it began waiting, or from its head's first bytes) is closed. A watcher serves
// only with one of the pool's serving slots; when none is free the connection joins the
// pool's queue, so that the cap holds for workers and watchers together.
//
// While at least as many watchers serve requests as the server has cores, the last
// waiting one does not start another: it puts the ready connection in a hand-over
// queue, which watchers take from as they finish their request. More threads than
// cores would only take turns on them, and each turn is a wait of milliseconds for a
// request of microseconds. When no watcher finished within kHandOver (they all wait on
// something), the waiting one serves the oldest itself and starts one more; but while as
// many of the others as there are cores are runnable (or finished a request since it
// last looked), they only wait for a core and come back, and it keeps waiting, up to
// opt.handOverWait from when the connection was handed over or the queue last moved: one
// long request on every core must not hold a quick one back for its whole length.
class Watchers {
 public:
  // serve runs a connection whose head is there whole (and hands it back through park or
  // close when it is done). pool is the server's pool while it runs.
  Watchers(const ServerOptions& opt, const std::atomic<WorkerPool*>& pool, std::function<void(Conn*)> serve);
  ~Watchers();
  Watchers(const Watchers&) = delete;
  Watchers& operator=(const Watchers&) = delete;

  // The epoll set and the first watcher, ahead of the first connection (add starts them
  // otherwise); false when they could not be made now.
  bool start();
  // A new connection: from now on open until close.
  void add(Conn* c);
  // c waits here, without a thread, until its bytes come or the deadline passes.
  void park(Conn* c, Clock::time_point deadline);
  // With linger, the connection stops sending and is watched a short while longer (its
  // peer's late bytes dropped) before it is closed.
  void close(Conn* c, bool linger);
  // Closes the connection of this device (deviceKey) that has waited longest for a
  // request with none begun and nothing of one arrived; false when it has none. Looks at
  // every open connection: for servers that cap them.
  bool closeIdleOf(const std::string& device);
  // Ends the watchers and closes the connections that wait; connections that finish a
  // request after this are closed instead of kept. Waits for the watchers (and the
  // requests they run) to end.
  void stop();

  // Where a connection stands between requests.
  enum class Step {
    Ready,  // a whole head is there: serve it
    Idle,   // no request has begun to arrive: wait for one
    Head,   // a head has begun and is still to come whole: wait for the rest
    Body,   // a body is being taken in for its request: wait for the rest
    Linger, // an answer went out with its body unread: drop what still comes
    Close,
  };
  // Takes in what has arrived on c without waiting.
  Step step(Conn* c);
  // The time the deadlines of waiting connections are kept on (the options' waitClock).
  Clock::time_point waitNow() const { return opt_.waitNow(); }

 private:
  static constexpr auto kHandOver = std::chrono::milliseconds(1);
  static constexpr auto kLinger = std::chrono::milliseconds(1000);
  static constexpr size_t kLingerBytes = 8u << 20;

  Step drain(Conn* c);
  std::vector<Conn*> takeDue(Clock::time_point now);
  void expireDue(Clock::time_point now);
  size_t waitingForBytes();

  void linkParked(Conn* c);
  bool takeParked(const void* p);
  bool unlinkParked(Conn* c);
  bool startWatchers();
  bool addWatcher();
  bool slotFor(Conn* c);
  void serveWithSlot(Conn* c);
  void spareWatcher();
  bool othersRunnable(std::unique_lock<std::mutex>& l);
  static size_t coreCount();
  void watch();

  const ServerOptions& opt_;
  const std::atomic<WorkerPool*>& pool_;
  std::function<void(Conn*)> serve_;
  std::mutex pm_;
  std::condition_variable watchersDone_;
  Conn *parkedHead_ = nullptr, *parkedTail_ = nullptr;  // parked connections, oldest first
  std::multimap<Clock::time_point, Conn*> early_;      // parked ones due before the list's last
  std::unordered_set<Conn*> conns_;  // every open connection
  // Each watcher by its thread id: the requests it served, and that count at the last
  // look of othersRunnable.
  struct WatcherState {
    uint64_t served = 0, seen = ~uint64_t(0);
  };
  std::map<pid_t, WatcherState> watcherStates_;
  // Ready connections no watcher was free for: the time each was put there, and when it
  // was last looked at.
  struct HandOver {
    Conn* c;
    Clock::time_point since, looked;
  };
  std::deque<HandOver> handOver_;
  Clock::time_point handOverMoved_{};  // when one last left the queue
  const size_t cores_;
  Clock::time_point nextDeadline_ = Clock::time_point::max();
  size_t watchers_ = 0, idleWatchers_ = 0;
  int epfd_ = -1, wakeFd_ = -1;
  bool parkerStop_ = false;
  int clockId_ = -1;
};

}  // namespace ov::http::wire
