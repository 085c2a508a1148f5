/*
 * Runs a browser as a child process and exchanges JSON messages with it over two pipes, each
 * message ended by a NUL. A calling thread files its handler in pending_ under a new id and writes
 * the command; one reader thread splits and parses what comes back and hands a reply to the
 * handler with its id, and an event to the sink or, without one, to a queue. mu_ guards this
 * shared state and is released before handlers run, while sendMu_ keeps written messages whole.
 * When the pipe ends or shutdown runs, failAll answers the handlers still waiting.
 */
#include "platform/devtools_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <future>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "platform/process.h"
#include "platform/tied_children.h"
namespace ov::platform {
namespace {
using njson = nlohmann::json;
// One message above this is dropped (its bytes skipped up to the next NUL).
constexpr size_t kMaxOneMessage = 16u << 20;
// callRetrying compares reply errors with these texts to decide whether to ask again, so they must
// stay the same wherever they are produced.
constexpr std::string_view kNoReply = "no reply from the browser", kBadParams = "bad parameters";

}  // namespace

std::vector<std::string> DevToolsPipe::argv(const Options& opt) {
  std::vector<std::string> a = {opt.binary,
                                "--headless",
                                "--remote-debugging-pipe",
                                "--user-data-dir=" + opt.profile.string(),
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--window-size=" + std::to_string(opt.width) + "," + std::to_string(opt.height)};
  // The sandbox stays on; only a root process (CI) cannot run chromium with it.
  if (::geteuid() == 0) a.push_back("--no-sandbox");
  // Extra switches go before the start page, which stays the last argument.
  for (const auto& x : opt.extraArgs) a.push_back(x);
  a.push_back("about:blank");
  return a;
}

// Returns only when the browser has answered, or throws. The destructor does not run for a
// constructor that throws, so each failure path below cleans up by itself.
DevToolsPipe::DevToolsPipe(const Options& opt) {
  std::error_code ec;
  fs::create_directories(opt.profile, ec);
  // Set separately because the profile folder may already exist with wider permissions.
  fs::permissions(opt.profile, fs::perms::owner_all, fs::perm_options::replace, ec);
  int in[2], out[2];  // in: we write, the child reads (fd 3); out: the child writes (fd 4)
  // Close-on-exec keeps these descriptors out of other programs started meanwhile; a stray copy of
  // a write end would hide the end of the pipe.
  if (::pipe2(in, O_CLOEXEC) != 0) throw Error(std::string("browser pipe: ") + std::strerror(errno));
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw Error(std::string("browser pipe: ") + std::strerror(errno));
  }
  // The browser ends with the program, however it ends.
  Child child;
  child.argv = argv(opt);
  child.more = {{in[0], 3}, {out[1], 4}};
  child.group = Child::Group::Ours;
  int rc = 0;
  // Our copies of the child's ends are closed straight after the start. If out[1] stayed open
  // here, the browser's exit would never reach the reader as end of file.
  const pid_t pid = startTied(child, rc);
  ::close(in[0]);
  ::close(out[1]);
  if (pid < 0) {
    ::close(in[1]);
    ::close(out[0]);
    throw Error("the browser couldn't start: " + std::string(std::strerror(rc)));
  }
  pid_ = pid;
  toChild_ = in[1];
  fromChild_ = out[0];
  // Started once fromChild_ is set and before the first call, since replies arrive only through
  // this thread.
  reader_ = std::thread([this] { readLoop(); });
  using SClock = std::chrono::steady_clock;
  // One deadline covers all the steps below, so slow early steps leave less time for later ones.
  const auto until = SClock::now() + opt.startLimit;
  if (!opt.attachPage) {
    Reply v = callRetrying("Browser.getVersion", "{}", until);
    if (!v.ok) {
      // The reader must be joined before the exception leaves: destroying a std::thread that is
      // still joinable ends the program.
      shutdown();
      throw Error("the browser couldn't start: " + v.error);
    }
    return;
  }
  // Reach the page through a flattened session on its target. A browser still starting
  // may have no page yet and refuse to make one; both are asked again until it has one.
  bool made = false;
  std::string why = "no page to attach to";
  while (session_.empty() && alive() && SClock::now() < until) {
    std::string target;
    Reply t = callRetrying("Target.getTargets", "{}", until);
    // With exceptions off, unreadable text gives a discarded value, which is_object() turns away.
    njson tj = njson::parse(t.ok ? t.result : "", nullptr, false);
    if (tj.is_object() && tj.contains("targetInfos") && tj["targetInfos"].is_array())
      for (auto& ti : tj["targetInfos"])
        if (ti.is_object() && ti.value("type", "") == "page") {
          target = ti.value("targetId", "");
          break;
        }
    // made stops a second page from being created when one was made but attaching to it failed;
    // later rounds look for it in the target list.
    if (target.empty() && !made) {
      Reply c = callRetrying("Target.createTarget", R"({"url":"about:blank"})", until);
      njson cj = njson::parse(c.ok ? c.result : "", nullptr, false);
      if (cj.is_object()) target = cj.value("targetId", "");
      made = !target.empty();
    }
    if (!target.empty()) {
      // A flattened session shares this pipe: its messages carry a sessionId instead of being
      // wrapped in others. The call itself goes to the browser, as there is no session yet.
      Reply a = call("Target.attachToTarget", njson{{"targetId", target}, {"flatten", true}}.dump(),
                     std::chrono::duration_cast<std::chrono::milliseconds>(until - SClock::now()), false);
      njson aj = njson::parse(a.ok ? a.result : "", nullptr, false);
      if (aj.is_object()) session_ = aj.value("sessionId", "");
      if (!session_.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the page appears by itself
  }
  if (session_.empty()) {
    if (!alive()) why = "the browser stopped";
    shutdown();
    throw Error("the browser couldn't start: " + why);
  }
  // The browser sends the events of these two domains only after they are enabled.
  call("Page.enable", "{}");
  call("Runtime.enable", "{}");
}

DevToolsPipe::~DevToolsPipe() { shutdown(); }

// Stops the child, then the reader, and only then closes the descriptor the reader polls. Fields
// are reset on the way, so a second run finds nothing left to stop. It must not run on the reader
// thread, which cannot join itself.
void DevToolsPipe::shutdown() {
  if (toChild_ >= 0) ::close(toChild_);  // the browser ends when its command pipe closes
  toChild_ = -1;
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    bool reaped = false, gone = false;  // gone: reaped elsewhere, its number no longer ours
    // At most 100 rounds of 20 ms, so the browser gets about two seconds to end before SIGKILL.
    for (int i = 0; i < 100 && !reaped && !gone; ++i) {
      reaped = reapTied(pid_, nullptr, false);
      gone = !reaped && errno == ECHILD;
      if (!reaped && !gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!reaped && !gone) {
      ::kill(pid_, SIGKILL);
      reapTied(pid_);
    }
    pid_ = -1;
  }
  // The reader looks at this flag between polls of at most 100 ms, so the join ends even if the
  // pipe stays open.
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  if (fromChild_ >= 0) ::close(fromChild_);
  fromChild_ = -1;
  failAll("the browser stopped");
}

// dead_ is set and pending_ emptied under one lock, so callOn cannot file a handler that nobody
// would answer. The handlers run after the lock is released and may call back into this object.
void DevToolsPipe::failAll(const std::string& why) {
  std::map<int64_t, Done> left;
  {
    std::scoped_lock l(mu_);
    dead_ = true;
    left.swap(pending_);
    cv_.notify_all();
  }
  for (auto& [id, done] : left)
    if (done) done(Reply{false, "", why});
}

// Takes chunks cut at any point. If "{}" arrives as "{" and then "}" with its NUL, the first part
// waits in buf_ and the second completes the message. Bytes after the last NUL wait for the next
// chunk.
void DevToolsReader::feed(std::string_view bytes, const std::function<void(Message&)>& out) {
  while (!bytes.empty()) {
    const size_t z = bytes.find('\0');
    // Inside an oversized message everything up to its NUL is thrown away; normal reading resumes
    // with the byte after it.
    if (skipping_) {
      if (z == std::string_view::npos) return;
      skipping_ = false;
      bytes.remove_prefix(z + 1);
      continue;
    }
    if (z == std::string_view::npos) {
      // Checked before appending, so buf_ never grows past the limit. With a limit of 10, 8 bytes
      // held and 5 more without a NUL make 13, and the message is dropped and its memory released.
      if (buf_.size() + bytes.size() > maxOne_) {
        buf_.clear();
        buf_.shrink_to_fit();
        skipping_ = true;
        ++dropped_;
      } else {
        buf_.append(bytes);
      }
      return;
    }
    const std::string_view piece = bytes.substr(0, z);
    bytes.remove_prefix(z + 1);
    // The end of this oversized message is already in the chunk, so skipping_ is not needed.
    if (buf_.size() + piece.size() > maxOne_) {
      buf_.clear();
      ++dropped_;
      continue;
    }
    // A message lying whole in one chunk is parsed in place, without a copy.
    if (buf_.empty()) {
      one(piece, out);
    } else {
      buf_.append(piece);
      std::string text;
      // Empties buf_ before the handler runs, so the next message starts clean even if the handler
      // throws.
      text.swap(buf_);
      one(text, out);
    }
  }
}

// An integer id makes a message a reply, even if it also has a method; otherwise a text method
// makes it an event. Anything else only raises the dropped count.
void DevToolsReader::one(std::string_view text, const std::function<void(Message&)>& out) {
  njson m = njson::parse(text, nullptr, false);
  if (!m.is_object()) {
    ++dropped_;
    return;
  }
  // Replaces invalid UTF-8, on which dump() would otherwise throw.
  auto dump = [](const njson& j) { return j.dump(-1, ' ', false, njson::error_handler_t::replace); };
  Message msg;
  auto id = m.find("id");
  auto method = m.find("method");
  if (id != m.end() && id->is_number_integer()) {
    msg.reply = true;
    msg.id = id->get<int64_t>();
    if (auto e = m.find("error"); e != m.end()) {
      msg.error = e->is_object() && e->contains("message") && (*e)["message"].is_string()
                      ? (*e)["message"].get<std::string>()
                      : "error";
      // A failed reply always carries some text, even if the browser sent an empty message.
      if (msg.error.empty()) msg.error = "error";
    } else {
      msg.ok = true;
      auto res = m.find("result");
      msg.result = res == m.end() ? "{}" : dump(*res);
    }
  } else if (method != m.end() && method->is_string()) {
    msg.method = method->get<std::string>();
    auto p = m.find("params");
    msg.params = p == m.end() ? "{}" : dump(*p);
    auto sid = m.find("sessionId");
    if (sid != m.end() && sid->is_string()) msg.session = sid->get<std::string>();
  } else {
    ++dropped_;
    return;
  }
  out(msg);
}

void DevToolsPipe::readLoop() {
  DevToolsReader reader(kMaxOneMessage);
  char chunk[65536];
  auto handle = [this](DevToolsReader::Message& m) {
    if (m.reply) {
      Done done;
      {
        std::scoped_lock l(mu_);
        auto it = pending_.find(m.id);
        if (it == pending_.end()) return;  // a reply nobody waits for (or an unknown id)
        // Taken out under the lock, so the reader, failAll and a failed send cannot answer the
        // same call twice.
        done = std::move(it->second);
        pending_.erase(it);
      }
      try {
        if (done) done(Reply{m.ok, std::move(m.result), std::move(m.error)});
      } catch (...) {
        ++dropped_;  // a fault in a handler never ends the reader
      }
      return;
    }
    EventSink sink;
    {
      std::scoped_lock l(mu_);
      // Copied so that it runs without mu_; setEventSink may replace the original meanwhile.
      sink = sink_;
    }
    if (sink) {
      try {
        sink(m.session, m.method, m.params);
      } catch (...) {
        ++dropped_;  // a fault in a handler never ends the reader
      }
      return;
    }
    std::scoped_lock l(mu_);
    // Drops the oldest event once 257 are held, so the queue stays bounded when nobody collects
    // them.
    if (events_.size() > 256) events_.erase(events_.begin());
    events_.emplace_back(std::move(m.method), std::move(m.params));
    cv_.notify_all();
  };
  while (!stop_) {
    pollfd pfd{fromChild_, POLLIN, 0};
    // The timeout lets the loop look at stop_ even when the browser is silent.
    int pr = ::poll(&pfd, 1, 100);
    if (pr < 0 && errno == EINTR) continue;
    if (pr < 0) break;
    if (pr == 0) continue;
    ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // The reader's count is a running total, so only what this chunk added goes into dropped_,
    // which also counts handler faults.
    const int64_t before = reader.dropped();
    reader.feed(std::string_view(chunk, size_t(n)), handle);
    dropped_ += reader.dropped() - before;
  }
  // Comes before the exit event, so alive() is already false when the sink hears of it.
  failAll("the browser stopped");
  EventSink sink;
  {
    std::scoped_lock l(mu_);
    sink = sink_;
  }
  if (sink) {
    try {
      sink("", std::string(kExited), "{}");
    } catch (...) {
    }
  }
}

// Applies to events handled from now on; those already queued stay there for waitEvent.
void DevToolsPipe::setEventSink(EventSink sink) {
  std::scoped_lock l(mu_);
  sink_ = std::move(sink);
}

// Leaves pid_ and the pipes alone, so the reader notices the end just as it would after a crash.
void DevToolsPipe::killForTests() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

void DevToolsPipe::send(const std::string& text) {
  // Held for the whole message: write() may take only part of it, and another thread's bytes must
  // not land in between.
  std::scoped_lock l(sendMu_);
  // A browser that exited must not take this process down with SIGPIPE: the signal is
  // blocked for this thread while writing and a pending one is taken back.
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  size_t off = 0;
  bool broken = false;
  while (off < text.size()) {
    ssize_t n = ::write(toChild_, text.data() + off, text.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken = true;
      break;
    }
    off += size_t(n);
  }
  if (broken) {
    timespec zero{0, 0};
    // The zero timeout returns at once when no signal is pending. This has to happen before the
    // old mask is restored, or the signal would be delivered then.
    while (sigtimedwait(&pipeSet, nullptr, &zero) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (broken) throw Error("the browser stopped");
}

void DevToolsPipe::callAsync(std::string_view method, std::string_view params, Done done, bool page) {
  callOn(page ? session_ : std::string(), method, params, std::move(done));
}

// Failures found here are reported through done on the calling thread, not thrown. Params must be
// a JSON object, so "[]" gives the bad parameters error.
void DevToolsPipe::callOn(const std::string& session, std::string_view method, std::string_view params, Done done) {
  njson p = njson::parse(params, nullptr, false);
  if (!p.is_object()) {
    if (done) done(Reply{false, "", std::string(kBadParams)});
    return;
  }
  int64_t id = 0;
  {
    std::scoped_lock l(mu_);
    if (!dead_ && toChild_ >= 0) {
      id = nextID_++;
      // Filed before sending, because the reply can reach the reader before send() returns.
      pending_[id] = std::move(done);
    }
  }
  // The id is still 0 only if nothing was filed, so done has not been moved away and can be
  // called.
  if (id == 0) {
    if (done) done(Reply{false, "", "the browser stopped"});
    return;
  }
  njson m = {{"id", id}, {"method", std::string(method)}, {"params", p}};
  if (!session.empty()) m["sessionId"] = session;
  std::string text = m.dump(-1, ' ', false, njson::error_handler_t::replace);
  text.push_back('\0');
  try {
    send(text);
  } catch (const Error& e) {
    Done d;
    {
      std::scoped_lock l(mu_);
      auto it = pending_.find(id);
      // If the entry has gone, failAll or the reader has already taken the handler.
      if (it != pending_.end()) {
        d = std::move(it->second);
        pending_.erase(it);
      }
    }
    if (d) d(Reply{false, "", e.what()});
  }
}

// Blocks until the reader delivers the reply, so a call made on the reader thread itself would
// wait out its whole timeout.
DevToolsPipe::Reply DevToolsPipe::call(std::string_view method, std::string_view params, std::chrono::milliseconds timeout,
                                       bool page) {
  // Shared with the handler because a reply may come after the timeout, when this function has
  // returned.
  auto st = std::make_shared<std::promise<Reply>>();
  auto fut = st->get_future();
  callAsync(method, params, [st](const Reply& r) { st->set_value(r); }, page);
  if (fut.wait_for(timeout) != std::future_status::ready) return Reply{false, "", std::string(kNoReply)};
  return fut.get();
}

DevToolsPipe::Reply DevToolsPipe::callRetrying(std::string_view method, std::string_view params,
                                               std::chrono::steady_clock::time_point until) {
  using namespace std::chrono;
  while (true) {
    const auto left = duration_cast<milliseconds>(until - steady_clock::now());
    if (left <= milliseconds(0)) return Reply{false, "", std::string(kNoReply)};
    Reply r = call(method, params, left, false);
    // Only a refusal is worth asking again: a missing reply has used up the time, and bad
    // parameters would stay bad.
    if (r.ok || !alive() || r.error == kNoReply || r.error == kBadParams) return r;
    // Returns the browser's own refusal when another pause would reach the deadline, rather than
    // replacing it with the no-reply text.
    if (steady_clock::now() + milliseconds(200) >= until) return r;
    std::this_thread::sleep_for(milliseconds(200));
  }
}

// Takes the oldest queued event of this name and leaves the others. Events handed to a sink never
// enter the queue, so this finds only those that arrived while none was set.
bool DevToolsPipe::waitEvent(std::string_view method, std::chrono::milliseconds timeout, std::string* params) {
  std::unique_lock l(mu_);
  // Fixed once, so wake-ups for other events do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    for (auto it = events_.begin(); it != events_.end(); ++it)
      if (it->first == method) {
        if (params) *params = it->second;
        events_.erase(it);
        return true;
      }
    if (dead_ || cv_.wait_until(l, deadline) == std::cv_status::timeout) {
      // Looks once more, since the event may have been queued just as the time ran out.
      for (auto it = events_.begin(); it != events_.end(); ++it)
        if (it->first == method) {
          if (params) *params = it->second;
          events_.erase(it);
          return true;
        }
      return false;
    }
  }
}

// Reports what the pipe has shown, not the process state: it stays true until failAll has run.
bool DevToolsPipe::alive() {
  std::scoped_lock l(mu_);
  return !dead_;
}
}  // namespace ov::platform
