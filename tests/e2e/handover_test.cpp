// One copy per address: an older copy is replaced, the same version is left alone.
#include <gtest/gtest.h>
#include <httplib.h>
#include <atomic>
#include <thread>
#include "harness.h"
namespace {
using namespace std::chrono_literals;

// Stands in for a running copy: answers its status and stops on /api/stop.
struct FakeCopy {
  httplib::Server srv;
  std::thread th;
  int port;
  std::atomic<int> statusAsks{0}, stopAsks{0}, otherAsks{0};
  explicit FakeCopy(std::string statusBody) {
    // Like the program itself: SO_REUSEADDR, so its closed connections do not keep the port.
    srv.set_socket_options([](socket_t fd) {
      int yes = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    srv.Get("/api/status", [this, statusBody](const httplib::Request&, httplib::Response& res) {
      statusAsks++;
      res.set_content(statusBody, "application/json");
    });
    srv.Post("/api/stop", [this](const httplib::Request&, httplib::Response& res) {
      stopAsks++;
      res.status = 204;
      std::thread([this] {
        std::this_thread::sleep_for(100ms);
        srv.stop();
      }).detach();
    });
    srv.set_error_handler([this](const httplib::Request&, httplib::Response&) { otherAsks++; });
    port = srv.bind_to_any_port("127.0.0.1");
    th = std::thread([this] { srv.listen_after_bind(); });
  }
  ~FakeCopy() {
    srv.stop();
    th.join();
  }
};

TEST(Handover, OlderCopyIsReplaced) {
  FakeCopy old(R"({"app":"Ostrevane Vorn","version":"3.43.3"})");
  // The fake answers the status too, so wait for the new copy's log instead.
  e2e::Program p({.port = old.port, .waitReady = false});
  ASSERT_TRUE(e2e::waitFor([&] { return p.logLines().size() >= 2; }, 30s));
  ASSERT_TRUE(e2e::waitFor([&] { return p.get("/api/status").status == 200; }, 30s));
  EXPECT_EQ(old.stopAsks, 1);
  auto j = p.get("/api/status").json();
  EXPECT_EQ(j["version"], "3.43.4");
  auto lines = p.logLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(10), "Ostrevane Vorn 3.43.4 started");
  EXPECT_EQ(lines[1].substr(10), "replaced the older Ostrevane Vorn 3.43.3 that was still running");
}

TEST(Handover, SameNewerOrForeignCopyIsLeftRunning) {
  const char* bodies[] = {
      R"({"app":"Ostrevane Vorn","version":"3.43.4"})",
      R"({"app":"Ostrevane Vorn","version":"3.44.0"})",
      R"({"app":"Something Else","version":"1.0"})",
      R"(not json)",
  };
  for (auto body : bodies) {
    SCOPED_TRACE(body);
    FakeCopy other(body);
    e2e::Program p({.port = other.port, .waitReady = false});
    auto code = p.waitExit(20s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(other.statusAsks, 1);
    EXPECT_EQ(other.stopAsks, 0);
    EXPECT_EQ(other.otherAsks, 0);  // in the background nothing else is asked
    EXPECT_FALSE(e2e::fs::exists(p.home()->logFile())) << "a copy that hands over writes no log";
  }
}

TEST(Handover, SecondRealCopyEndsAndFirstKeepsServing) {
  e2e::Program first;
  e2e::Program second({.home = std::make_shared<e2e::Home>(), .port = first.port(), .waitReady = false});
  auto code = second.waitExit(20s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(first.get("/api/status").status, 200);
}
}  // namespace
