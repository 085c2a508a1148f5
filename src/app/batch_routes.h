// Route registrars of the desktop pages served beside the core routes, and their
// own small routes: the page scripts, the controller tester, badges and My stats.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>
namespace ov::http { class Mux; }
namespace ov::app {
void b1Routes(http::Mux& mux);
void batch2Routes(http::Mux& mux);
void batch3Routes(http::Mux& mux);

// The controller tester's device list: a list read less than 30 ms ago is answered
// again, so the page's fast polling and several tabs share one read. The read runs
// outside the lock; the list of the read that ends last stays.
class CtrlTester {
 public:
  using Reader = std::function<nlohmann::json()>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  CtrlTester();  // the real controllers and clock
  CtrlTester(Reader read, Clock now);
  nlohmann::json devices();

 private:
  Reader read_;
  Clock now_;
  std::mutex mu_;  // guards last_ and at_
  std::optional<nlohmann::json> last_;
  std::chrono::steady_clock::time_point at_{};
};
// "/api/ctrltest"; nullptr uses the module's own tester.
void ctrlTestRoutes(http::Mux& mux, std::shared_ptr<CtrlTester> tester = nullptr);
void badgeRoutesVorn(http::Mux& mux);  // "/api/badges"
void myStatsRoutes(http::Mux& mux);    // "/api/mystats"
}  // namespace ov::app
