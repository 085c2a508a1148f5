// A stand-in for the truck game's telemetry plugin: connects to the program's socket,
// sends hello, telemetry, events, phone flags and requests, and reads what comes back.
#pragma once
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <nlohmann/json.hpp>
namespace ov::testtools {

class FakePlugin {
 public:
  // Connects (retrying up to `wait`); throws std::runtime_error when it cannot.
  explicit FakePlugin(const std::string& socketPath, bool read = true,
                      std::chrono::milliseconds wait = std::chrono::seconds(20));
  // Wraps a connected descriptor (a socketpair end); takes ownership.
  explicit FakePlugin(int fd, bool read = true);
  ~FakePlugin();
  FakePlugin(const FakePlugin&) = delete;
  FakePlugin& operator=(const FakePlugin&) = delete;

  void sendRaw(const std::string& bytes);  // as given, no line feed added
  void send(const nlohmann::json& msg) { sendRaw(msg.dump() + "\n"); }
  void hello(const std::string& game = "ats", const std::string& plugin = "1.0.0", const std::string& api = "dx11");
  void tele(double speed = 10, bool paused = false);
  // args as a JSON object, or as raw JSON text (a string, a list) when argsRaw is set.
  void req(const std::string& id, const std::string& kind, const nlohmann::json& args = nlohmann::json::object());
  void phone(std::optional<bool> open);
  void event(const std::string& kind, const nlohmann::json& data = nlohmann::json::object());
  // Sends telemetry every `every` until stop() (or the object ends).
  void streamTele(std::chrono::milliseconds every);
  void stop();
  void closeWrite();  // half-closes: the program sees the end of the stream
  // The first message received (and not yet taken) that matches; nullopt after wait.
  std::optional<nlohmann::json> waitFor(const std::function<bool(const nlohmann::json&)>& match,
                                        std::chrono::milliseconds wait = std::chrono::seconds(20));
  std::optional<nlohmann::json> waitT(const std::string& t, std::chrono::milliseconds wait = std::chrono::seconds(20));
  std::optional<nlohmann::json> waitRes(const std::string& id, std::chrono::milliseconds wait = std::chrono::seconds(20));
  std::vector<nlohmann::json> received();  // everything received so far (a copy)
  std::vector<std::string> receivedLines();  // the same as the lines came, key order and all
  // Called in the reader task for each message as it arrives; a message it answers true
  // for is not kept (a benchmark's plugin that answers thousands of replies).
  void onMessage(std::function<bool(const nlohmann::json&)> f);
  bool ended();                            // the program closed the connection
  int fd() const { return fd_; }

 private:
  void reader();
  int fd_ = -1;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<nlohmann::json> got_;
  std::vector<std::string> lines_;
  std::vector<bool> taken_;
  std::function<bool(const nlohmann::json&)> onMessage_;
  bool eof_ = false;
  std::thread rd_, teleT_;
  std::atomic<bool> stopTele_{false};
  std::mutex wmu_;
};
}  // namespace ov::testtools
