// The threads that serve the local server's connections: the watchers, which wait on
// every connection between requests and on every head still arriving without a thread
// for any of them, and the pool of workers for connections that found every serving slot
// taken. At most maxWorkers connections are served at once.
#include "base/http_pool.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/sync.h"

namespace ov::http {

struct WaitClock::Impl {
  std::mutex m;  // the time and the count of changes
  std::condition_variable cv;
  Clock::time_point t = Clock::now();
  uint64_t changes = 0;
  struct User {
    std::function<void(Clock::time_point)> expire;
    std::function<size_t()> waiting;
  };
  std::mutex usersMu;  // held while a server's calls run: none detaches meanwhile
  std::map<int, User> users;
  int nextId = 0;
};

WaitClock::WaitClock() : impl_(std::make_unique<Impl>()) {}
WaitClock::~WaitClock() = default;

WaitClock::Clock::time_point WaitClock::now() const {
  std::scoped_lock l(impl_->m);
  return impl_->t;
}

void WaitClock::advance(Clock::duration d) {
  Clock::time_point t;
  {
    std::scoped_lock l(impl_->m);
    t = impl_->t += d;
  }
  std::scoped_lock u(impl_->usersMu);
  for (auto& [id, user] : impl_->users) user.expire(t);
}

bool WaitClock::waitForWaiting(size_t n, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  for (;;) {
    uint64_t seen;
    {
      std::scoped_lock l(impl_->m);
      seen = impl_->changes;
    }
    // Counted with no lock of ours held: the servers note changes under their own.
    size_t waiting = 0;
    {
      std::scoped_lock u(impl_->usersMu);
      for (auto& [id, user] : impl_->users) waiting += user.waiting();
    }
    if (waiting >= n) return true;
    std::unique_lock l(impl_->m);
    if (!impl_->cv.wait_until(l, until, [&] { return impl_->changes != seen; })) return false;
  }
}

int WaitClock::attach(std::function<void(Clock::time_point)> expire, std::function<size_t()> waiting) {
  std::scoped_lock u(impl_->usersMu);
  impl_->users.emplace(impl_->nextId, Impl::User{std::move(expire), std::move(waiting)});
  return impl_->nextId++;
}

void WaitClock::detach(int id) {
  std::scoped_lock u(impl_->usersMu);
  impl_->users.erase(id);
}

void WaitClock::changed() {
  std::scoped_lock l(impl_->m);
  impl_->changes++;
  impl_->cv.notify_all();
}

std::chrono::steady_clock::time_point ServerOptions::waitNow() const {
  return waitClock ? waitClock->now() : std::chrono::steady_clock::now();
}

}  // namespace ov::http

namespace ov::http::wire {
namespace {

constexpr auto kWorkerIdle = std::chrono::seconds(30);

// Whether a thread of this process is on a core or waiting for one (not asleep): its
// state in /proc, "R". One that cannot be read counts as asleep.
bool threadRunnable(pid_t tid) {
  char path[64], buf[256];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(tid));
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = 0;
  // "tid (name) S ...": the name may hold anything, so the state follows the last ')'.
  const char* close = std::strrchr(buf, ')');
  return close && close[1] == ' ' && close[2] == 'R';
}

}  // namespace

// ---- the pool -----------------------------------------------------------------------

// A connection to serve once a slot is free.
void WorkerPool::queue(std::function<void()> fn) {
  std::scoped_lock lock(m_);
  jobs_.push_back(std::move(fn));
  wakeWorker();
}

// A slot for a watcher that serves a connection itself; false when none is free that a
// queued task is not about to take (the connection then goes to the queue instead).
bool WorkerPool::trySlot() {
  std::scoped_lock lock(m_);
  if (busy_ + jobs_.size() >= max_) return false;
  busy_++;
  return true;
}

void WorkerPool::releaseSlot() {
  std::scoped_lock lock(m_);
  busy_--;
  if (!jobs_.empty()) wakeWorker();
}

void WorkerPool::shutdown() {
  std::unique_lock lock(m_);
  stopping_ = true;
  cv_.notify_all();
  done_.wait(lock, [&] { return workers_ == 0; });
}

// Under m_.
bool WorkerPool::runnable() const { return !jobs_.empty() && busy_ < max_; }

// Under m_: a worker for the queue, started when none is idle and a slot is free (up
// to the cap); without a free slot the holder of the next one to be freed wakes it.
void WorkerPool::wakeWorker() {
  if (jobs_.size() > idle_ && workers_ < max_ && busy_ < max_) {
    workers_++;
    try {
      std::thread([this] {
        nameThread("http worker");
        work();
      }).detach();
    } catch (const std::system_error&) {
      workers_--;  // no thread to be had now: the job waits for a running worker
    }
  }
  cv_.notify_one();
}

void WorkerPool::work() {
  std::unique_lock lock(m_);
  for (;;) {
    idle_++;
    cv_.wait_for(lock, kWorkerIdle, [&] { return runnable() || (stopping_ && jobs_.empty()); });
    idle_--;
    if (!runnable()) {
      if (jobs_.empty()) break;  // stopping, or quiet for kWorkerIdle
      continue;                  // the queue waits for a slot; its holder wakes a worker
    }
    auto fn = std::move(jobs_.front());
    jobs_.pop_front();
    busy_++;
    lock.unlock();
    try {
      fn();
    } catch (...) {
      // a connection task never throws; nothing may escape a worker
    }
    lock.lock();
    busy_--;
  }
  workers_--;
  if (workers_ == 0) done_.notify_all();
}

// ---- the watchers -------------------------------------------------------------------

Watchers::Watchers(const ServerOptions& opt, const std::atomic<WorkerPool*>& pool,
                   std::function<void(Conn*)> serve)
    : opt_(opt), pool_(pool), serve_(std::move(serve)), cores_(coreCount()) {}

Watchers::~Watchers() {
  stop();
  if (clockId_ >= 0) opt_.waitClock->detach(clockId_);
  if (epfd_ >= 0) ::close(epfd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool Watchers::start() {
  // (The options are the server's, filled in after this was made: its clock is known now.)
  if (opt_.waitClock && clockId_ < 0)
    clockId_ = opt_.waitClock->attach([this](Clock::time_point now) { expireDue(now); }, [this] { return waitingForBytes(); });
  std::scoped_lock l(pm_);
  return !parkerStop_ && startWatchers();
}

void Watchers::add(Conn* c) {
  c->idleSince = waitNow();
  {
    std::scoped_lock l(pm_);
    conns_.insert(c);
  }
  // Its head is awaited here (epoll reports at once when it is there).
  park(c, c->idleSince + opt_.headerTimeout);
}

// Under pm_: the parked connections whose deadline has passed by now (every one once
// the watchers stop), out of the list and the epoll set, for the caller to close.
std::vector<Conn*> Watchers::takeDue(Clock::time_point now) {
  std::vector<Conn*> due;
  auto expire = [&](Conn* c) {
    unlinkParked(c);
    epoll_ctl(epfd_, EPOLL_CTL_DEL, c->st.fd(), nullptr);
    due.push_back(c);
  };
  while (parkedHead_ && (parkerStop_ || parkedHead_->deadline <= now)) expire(parkedHead_);
  while (!early_.empty() && (parkerStop_ || early_.begin()->first <= now)) expire(early_.begin()->second);
  nextDeadline_ = parkedHead_ ? parkedHead_->deadline : Clock::time_point::max();
  if (!early_.empty()) nextDeadline_ = std::min(nextDeadline_, early_.begin()->first);
  return due;
}

// For the test clock: the parked connections with nothing unread, which only bytes to
// come or their deadline move on.
size_t Watchers::waitingForBytes() {
  std::scoped_lock l(pm_);
  size_t n = 0;
  for (Conn* c : conns_) {
    char b;
    n += c->parked && !c->st.buffered() && ::recv(c->st.fd(), &b, 1, MSG_PEEK | MSG_DONTWAIT) < 0 &&
         (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return n;
}

// The test clock moved: what is due by then is closed before it goes on.
void Watchers::expireDue(Clock::time_point now) {
  std::vector<Conn*> due;
  {
    std::scoped_lock l(pm_);
    if (parkerStop_) return;
    due = takeDue(now);
  }
  for (Conn* c : due) close(c, false);
}


bool Watchers::closeIdleOf(const std::string& device) {
  Conn* oldest = nullptr;
  {
    std::scoped_lock l(pm_);
    for (Conn* c : conns_) {
      // Parked and between requests; one whose next request has begun to arrive is not.
      if (!c->parked || c->lingering || c->replay || c->st.inHead() || c->st.buffered() || !c->device.of(device))
        continue;
      char b;
      if (::recv(c->st.fd(), &b, 1, MSG_PEEK | MSG_DONTWAIT) > 0) continue;
      if (!oldest || c->idleSince < oldest->idleSince) oldest = c;
    }
    if (!oldest) return false;
    unlinkParked(oldest);
    epoll_ctl(epfd_, EPOLL_CTL_DEL, oldest->st.fd(), nullptr);
  }
  close(oldest, false);
  return true;
}

void Watchers::stop() {
  std::unique_lock l(pm_);
  parkerStop_ = true;
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) < 0) {
      // the watchers still end at their next deadline
    }
  }
  watchersDone_.wait(l, [&] { return watchers_ == 0; });
}

// Takes in what has arrived on c without waiting.
Watchers::Step Watchers::step(Conn* c) {
  if (c->lingering) return drain(c);
  if (c->replay) {
    // A request whose route asked for its body: it goes on once the body is whole, or cut off.
    if (!c->gather.finished()) {
      if (waitNow() >= c->gather.deadline) return Step::Close;  // cut like a slow head
      switch (c->st.gatherBody(c->gather)) {
        case ConnIO::Gather::More: return Step::Body;
        case ConnIO::Gather::Failed: return Step::Close;
        case ConnIO::Gather::Cut: break;  // its route answers the cut body
        case ConnIO::Gather::Finished: break;
      }
    }
    return Step::Ready;
  }
  if (!c->st.inHead()) {
    int next = c->st.pollNext();
    if (next < 0) return Step::Close;
    if (next == 0) return Step::Idle;
    c->st.beginRequest(waitNow() + opt_.headerTimeout);
    c->gather.reset();
  }
  switch (c->st.gatherHead(waitNow())) {
    case ConnIO::Head::Ready: return Step::Ready;
    case ConnIO::Head::More: return Step::Head;
    case ConnIO::Head::Closed:
    case ConnIO::Head::Failed: break;
  }
  return Step::Close;
}

// What a lingering connection's peer still sends is dropped; it is closed once the peer
// closes, at its deadline, or past kLingerBytes.
Watchers::Step Watchers::drain(Conn* c) {
  char buf[16384];
  for (;;) {
    ssize_t r = ::recv(c->st.fd(), buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0) {
      c->lingered += size_t(r);
      if (c->lingered >= kLingerBytes) return Step::Close;
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Step::Linger;
    return Step::Close;
  }
}

void Watchers::close(Conn* c, bool linger) {
  int fd = c->st.fd();
  if (linger && !c->lingering) {
    // Not on the caller's thread: the watchers wait for the peer to read the answer.
    ::shutdown(fd, SHUT_WR);
    c->lingering = true;
    c->gather.reset();
    park(c, waitNow() + kLinger);
    return;
  }
  {
    std::scoped_lock l(pm_);
    conns_.erase(c);
  }
  delete c;
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

void Watchers::park(Conn* c, Clock::time_point deadline) {
  std::unique_lock l(pm_);
  if (parkerStop_ || !startWatchers()) {
    l.unlock();
    close(c, false);
    return;
  }
  c->deadline = deadline;
  linkParked(c);
  // The watchers need a new deadline only when this one comes first: that is rare, as
  // the list's deadlines only grow.
  if (deadline < nextDeadline_) {
    nextDeadline_ = deadline;
    uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) < 0) {
      // the watchers still wake at their own deadline
    }
  }
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  ev.data.ptr = c;
  // A served connection stays in the set, disarmed by its one-shot event: arming it
  // again is one call, and it reports at once when its next request is there already.
  // (Under the lock: a stop closes every parked connection.)
  if (epoll_ctl(epfd_, c->watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c->st.fd(), &ev) != 0) {
    unlinkParked(c);
    l.unlock();
    close(c, false);
    return;
  }
  c->watched = true;
}

// Under pm_: the parked list, in the order of their deadlines (mostly the head timeout
// from when each was parked, so a new one goes last); one whose deadline comes before
// the last one's (a head that came in part) goes in the ordered map instead.
void Watchers::linkParked(Conn* c) {
  c->parked = true;
  if (opt_.waitClock) opt_.waitClock->changed();
  if (parkedTail_ && c->deadline < parkedTail_->deadline) {
    c->early = true;
    c->earlyAt = early_.emplace(c->deadline, c);
    return;
  }
  c->prev = parkedTail_;
  c->next = nullptr;
  (parkedTail_ ? parkedTail_->next : parkedHead_) = c;
  parkedTail_ = c;
}

// Under pm_: an event's connection, unless it was closed (its deadline passed, the
// server stopped) after epoll reported it; false when it is not there to take.
bool Watchers::takeParked(const void* p) {
  auto it = conns_.find(static_cast<Conn*>(const_cast<void*>(p)));
  return it != conns_.end() && unlinkParked(*it);
}

// Under pm_: false when c was not parked (someone took it already).
bool Watchers::unlinkParked(Conn* c) {
  if (!c->parked) return false;
  c->parked = false;
  if (opt_.waitClock) opt_.waitClock->changed();
  if (c->early) {
    c->early = false;
    early_.erase(c->earlyAt);
    return true;
  }
  (c->prev ? c->prev->next : parkedHead_) = c->next;
  (c->next ? c->next->prev : parkedTail_) = c->prev;
  c->parked = false;
  c->prev = c->next = nullptr;
  return true;
}

// Under pm_: the epoll set and the first watcher.
bool Watchers::startWatchers() {
  if (watchers_ > 0) return true;
  if (epfd_ < 0) {
    epfd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epfd_ < 0 || wakeFd_ < 0) return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = nullptr;
    if (epoll_ctl(epfd_, EPOLL_CTL_ADD, wakeFd_, &ev) != 0) return false;
  }
  return addWatcher();
}

// Under pm_.
bool Watchers::addWatcher() {
  try {
    std::thread([this] {
      nameThread("http watch");
      watch();
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  watchers_++;
  return true;
}

// Under pm_: whether this watcher may serve c itself, taking a serving slot. Without a
// free one c goes to the pool's queue and is served in its turn.
bool Watchers::slotFor(Conn* c) {
  WorkerPool* p = pool_.load();
  if (p->trySlot()) return true;
  p->queue([this, c] { serve_(c); });
  return false;
}

void Watchers::serveWithSlot(Conn* c) {
  serve_(c);
  pool_.load()->releaseSlot();
}

// Under pm_: one more watcher when none is left waiting.
void Watchers::spareWatcher() {
  if (idleWatchers_ == 0 && watchers_ < std::max<size_t>(1, opt_.maxWorkers)) addWatcher();
}

// Under pm_ (l), after a hand-over nobody came back for: whether at least as many of
// the other watchers as there are cores are coming back. Those that are runnable only
// wait for a core, which on a busy machine takes longer than kHandOver; one more thread
// would take turns with them, and each new one makes the next hand-over later still.
// So does one that finished a request since the last look (asleep only for a moment, on
// a lock). One asleep both times without finishing anything waits on something (a slow
// peer, a stream, a long wait of its route), and a watcher is missing. The states are
// read with pm_ released, so that a watcher waiting for it does not look asleep.
bool Watchers::othersRunnable(std::unique_lock<std::mutex>& l) {
  const pid_t self = ::gettid();
  std::vector<std::pair<pid_t, uint64_t>> others;  // tid, requests served
  for (auto& [t, w] : watcherStates_)
    if (t != self) others.emplace_back(t, w.served);
  if (others.size() < cores_) return false;
  l.unlock();
  std::vector<bool> running(others.size());
  for (size_t i = 0; i < others.size(); i++) running[i] = threadRunnable(others[i].first);
  l.lock();
  size_t back = 0;
  for (size_t i = 0; i < others.size(); i++) {
    auto it = watcherStates_.find(others[i].first);
    if (it == watcherStates_.end()) continue;  // it left meanwhile
    if (running[i] || it->second.served != it->second.seen) back++;
    it->second.seen = others[i].second;
  }
  return back >= cores_;
}

// The cores this program may run on: as many watchers can serve at once without
// taking turns.
size_t Watchers::coreCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

void Watchers::watch() {
  std::unique_lock l(pm_);
  WatcherState& me = watcherStates_[::gettid()];
  auto idleSince = Clock::now();
  bool served = false;  // this watcher just finished serving a connection
  for (;;) {
    auto now = Clock::now();
    // Expired connections are closed by whichever watcher sees their deadline pass.
    std::vector<Conn*> closing;
    if (const auto due = waitNow(); parkerStop_ || due >= nextDeadline_) closing = takeDue(due);
    if (parkerStop_) {
      for (const HandOver& h : handOver_) closing.push_back(h.c);
      handOver_.clear();
    }
    if (parkerStop_ || (watchers_ > 1 && now - idleSince >= kWorkerIdle)) {
      l.unlock();
      for (Conn* c : closing) close(c, false);
      l.lock();
      watcherStates_.erase(::gettid());
      if (--watchers_ == 0) watchersDone_.notify_all();
      return;
    }
    // A watcher back from a request takes a connection that waits for one first.
    if (served && !handOver_.empty()) {
      Conn* c = handOver_.front().c;
      handOver_.pop_front();
      handOverMoved_ = Clock::now();
      bool mine = slotFor(c);
      l.unlock();
      for (Conn* k : closing) close(k, false);
      if (mine) serveWithSlot(c);
      l.lock();
      me.served++;
      idleSince = Clock::now();
      continue;
    }
    served = false;
    // On a test's clock the deadlines pass when it is moved, not with the time.
    auto until = opt_.waitClock ? Clock::time_point::max() : nextDeadline_;
    if (watchers_ > 1) until = std::min(until, idleSince + kWorkerIdle);
    if (!handOver_.empty()) until = std::min(until, handOver_.front().looked + kHandOver);
    int timeout = until == Clock::time_point::max()
                      ? -1
                      : int(std::clamp<int64_t>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1, 0,
                            std::numeric_limits<int>::max()));
    idleWatchers_++;
    l.unlock();
    for (Conn* c : closing) close(c, false);
    epoll_event ev{};
    int n = epoll_wait(epfd_, &ev, 1, timeout);
    l.lock();
    idleWatchers_--;
    Conn* ready = nullptr;  // the event's connection, with its head whole
    if (n > 0 && !ev.data.ptr) {
      if (!parkerStop_) {
        uint64_t v;
        while (::read(wakeFd_, &v, sizeof v) > 0) {
        }
      }
    } else if (n > 0 && takeParked(ev.data.ptr)) {
      auto* c = static_cast<Conn*>(ev.data.ptr);
      l.unlock();
      // Its bytes are taken in here without a slot or a thread of its own: only a whole
      // head is served.
      switch (step(c)) {
        case Step::Ready: ready = c; break;
        case Step::Idle:  // woken with nothing to read
        case Step::Body:
        case Step::Linger: park(c, c->deadline); break;
        case Step::Head: park(c, c->st.headDeadline()); break;
        case Step::Close: close(c, false); break;
      }
      l.lock();
    }
    now = Clock::now();
    Conn* take = nullptr;
    if (!handOver_.empty() && now - handOver_.front().looked >= kHandOver) {
      // Nobody came back for the oldest handed-over connection: this watcher serves it
      // and starts one more, unless the others are only waiting for a core and it has
      // not waited for them too long already.
      if (ready) handOver_.push_back({ready, now, now});
      // Waited too long: since it was put there or since the queue last moved, whichever is
      // later (a queue that the others keep taking from starts no watcher).
      const auto waited = now - std::max(handOver_.front().since, handOverMoved_);
      const bool overdue = std::chrono::duration_cast<std::chrono::milliseconds>(waited) >= opt_.handOverWait;
      if (!overdue && othersRunnable(l)) {
        if (!handOver_.empty()) handOver_.front().looked = Clock::now();  // looked at again later
        continue;
      }
      if (handOver_.empty()) continue;  // taken while the states were read
      take = handOver_.front().c;
      handOver_.pop_front();
      handOverMoved_ = now;
    } else {
      if (!ready) continue;
      take = ready;
      if (idleWatchers_ == 0 && watchers_ - 1 >= cores_) {
        handOver_.push_back({take, now, now});
        continue;
      }
    }
    if (!slotFor(take)) continue;
    spareWatcher();
    l.unlock();
    serveWithSlot(take);
    l.lock();
    me.served++;
    idleSince = Clock::now();
    served = true;
  }
}

}  // namespace ov::http::wire
