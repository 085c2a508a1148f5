// Test pieces of the internet radio: a fake PC player, and the engine with a clock the
// test moves and a private exchange folder.
#pragma once
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <mutex>
#include <thread>

#include "base/error.h"
#include "base/http_client.h"
#include "media/bus_handlers.h"
#include "media/netradio.h"
#include "media/test_songs.h"
#include "shell/shell_test_env.h"

namespace ov::media::radiotest {
using Clock = nrClock;

// Waits up to 20 s for the condition (sanitizer builds run many tests at once).
template <class F>
inline bool eventually(F f) {
  for (int i = 0; i < 2000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}

// A player that records what it was told and, when asked to, opens the relay the way a
// real player would and keeps every byte.
struct FakePlayer : nrPlayer {
  bool alt = false;
  int relayPort = 0;  // 0: never opens the relay
  std::string failWith;
  std::mutex mu;
  std::vector<std::string> calls;
  std::string bytes;
  std::vector<std::thread> readers;

  void Play(const std::string& address, int volume) override {
    {
      std::scoped_lock l(mu);
      calls.push_back("play " + std::to_string(volume));
    }
    if (!failWith.empty()) throw Error(failWith);
    if (relayPort == 0) return;
    const std::string target =
        "http://127.0.0.1:" + std::to_string(relayPort) + address.substr(address.find("/netradio/stream"));
    std::scoped_lock l(mu);
    readers.emplace_back([this, target] {
      http::FetchOptions o;
      o.timeout = std::chrono::milliseconds(0);
      o.maxBody = SIZE_MAX;  // a player takes a stream to its end
      o.onData = [this](std::string_view d) {
        std::scoped_lock l(mu);
        bytes.append(d);
        return true;
      };
      try {
        http::fetch(target, o);
      } catch (const std::exception&) {
      }
    });
  }
  void SetVolume(int v) override {
    std::scoped_lock l(mu);
    calls.push_back("vol " + std::to_string(v));
  }
  void Stop() override {
    std::scoped_lock l(mu);
    calls.push_back("stop");
  }
  void Close() override {
    std::scoped_lock l(mu);
    calls.push_back("close");
  }
  std::vector<std::string> seen() {
    std::scoped_lock l(mu);
    return calls;
  }
  std::string got() {
    std::scoped_lock l(mu);
    return bytes;
  }
  void join() {
    std::vector<std::thread> t;
    {
      std::scoped_lock l(mu);
      t.swap(readers);
    }
    for (auto& r : t) r.join();
  }
};

// The engine with a clock the test moves, fake players, and a private exchange folder.
struct RadioEngine : ::testing::Test {
  shell::testing::ShellEnv env;
  testsongs::TempDir tmp;
  fs::path V = tmp.p / "vorn";
  std::mutex mu;
  Clock::time_point t = Clock::now();
  std::vector<std::shared_ptr<FakePlayer>> players;
  int relayPort = 0;
  std::string failWith;

  void SetUp() override {
    fs::create_directories(V);
    nrtesting::reset();
    nrtesting::setClock([this] {
      std::scoped_lock l(mu);
      return t;
    });
    nrtesting::setPlayers(
        [this](bool alternate) {
          auto p = std::make_shared<FakePlayer>();
          p->alt = alternate;
          p->relayPort = relayPort;
          p->failWith = failWith;
          std::scoped_lock l(mu);
          players.push_back(p);
          return p;
        },
        true);
  }
  void TearDown() override {
    nrStop();
    for (auto& p : players) p->join();
    nrtesting::reset();
    nrtesting::setClock(nullptr);
    nrtesting::setPlayers(nullptr, true);
  }
  void advance(std::chrono::seconds s) {
    std::scoped_lock l(mu);
    t += s;
  }
  std::shared_ptr<FakePlayer> player(size_t i = 0) {
    std::scoped_lock l(mu);
    return i < players.size() ? players[i] : nullptr;
  }
  static nrStation station(const std::string& id, const std::string& url = "http://radio.test/live") {
    nrStation s;
    s.ID = id;
    s.Name = "Station " + id;
    s.URL = url;
    return s;
  }
  // netradio.xml as attribute → value of its root, plus the saved ids.
  std::map<std::string, std::string> stateFile(std::vector<std::string>* saved = nullptr) {
    pugi::xml_document d;
    std::map<std::string, std::string> out;
    if (!d.load_file((V / "netradio.xml").c_str())) return out;
    for (auto a : d.child("netradio").attributes()) out[a.name()] = a.value();
    if (saved)
      for (auto s : d.child("netradio").children("station")) saved->push_back(s.attribute("id").value());
    return out;
  }
  std::string key() { return nrSnap().key; }
};

}  // namespace ov::media::radiotest
