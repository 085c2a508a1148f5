#include "games/ats/pipe.h"
#include <condition_variable>
#include <mutex>
#include <thread>
#include "base/text.h"
#include "games/ats/session.h"
#include "shell/config.h"
#include "shell/state.h"
namespace ov::ats {
namespace {
// Sleeps in short steps so that a stop is seen soon.
void nap(std::chrono::milliseconds d, const std::atomic<bool>& stop) {
  auto until = Steady::now() + d;
  while (!stop && Steady::now() < until)
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
        std::chrono::milliseconds(50),
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now()) + std::chrono::milliseconds(1)));
}
}  // namespace

fs::path atsSocketPath() { return platform::pipeFolder(shell::configDir()) / "OVOstrevaneATS"; }

void atsListenOn(platform::PipeServer& srv, const ListenTiming& t, const std::atomic<bool>& stop) {
  const std::string name = srv.path().string();
  std::string lastMsg;
  while (!stop) {
    std::string err;
    auto o = srv.listen(&err);
    if (o == platform::ListenOutcome::ok) break;
    std::string msg = o == platform::ListenOutcome::taken
                          ? "another program already has " + name + " (is a second Ostrevane Vorn running?)"
                          : "another program already uses the name " + name + " - restart your PC if this stays";
    atsSetPipe("", msg);
    // Said once per distinct reason; the retries every 30 s stay quiet.
    if (msg != lastMsg) shell::logf("ATS: {} ({})", msg, oneLine(err));
    lastMsg = msg;
    nap(t.firstRetry, stop);
  }
  if (stop) return;
  atsSetPipe(name, "");

  struct Count {
    std::mutex mu;
    std::condition_variable cv;
    int open = 0;
  };
  auto c = std::make_shared<Count>();  // shared with the connection tasks, which may outlive this frame
  int fails = 0;
  while (!stop) {
    {
      std::unique_lock l(c->mu);
      if (c->open >= kMaxConns) {
        // The next client waits in the socket's queue until one of the four ends.
        atsSetPipe(name, kBusyText);
        c->cv.wait_for(l, std::chrono::milliseconds(200), [&] { return c->open < kMaxConns || stop; });
        if (c->open >= kMaxConns) continue;
        if (stop) break;
      }
    }
    std::unique_ptr<platform::PipeConn> conn;
    std::string client;
    try {
      conn = srv.accept(&client);
    } catch (const std::exception& e) {
      atsSetPipe(name, e.what());
      ++fails;
      nap(std::min(t.backoffMax, t.backoffUnit * fails), stop);
      continue;
    }
    if (!conn) break;  // stopped
    fails = 0;
    {
      std::scoped_lock l(c->mu);
      ++c->open;
    }
    std::shared_ptr<platform::ByteStream> s(std::move(conn));
    std::thread([s, client, c] {
      atsServeConn(s, client);
      std::scoped_lock l(c->mu);
      --c->open;
      c->cv.notify_all();
    }).detach();
  }
  // A stopped listener ends its sessions too (tests start and stop listeners).
  for (auto& s : atsSessionsNow()) s->close();
  std::unique_lock l(c->mu);
  c->cv.wait(l, [&] { return c->open == 0; });
}

void atsListen() {
  platform::PipeServer srv(atsSocketPath());
  std::atomic<bool> never{false};
  atsListenOn(srv, {}, never);
}
}  // namespace ov::ats
