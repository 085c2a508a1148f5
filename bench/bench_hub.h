// The benchmarks' stand-in Hub: an httplib server on a free loopback port that the
// settings point at, with a token, and its end.
#pragma once
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "shell/config.h"
#include "shell/state.h"

namespace benchhub {
// Serves srv on its own thread and makes it the program's Hub; returns the settings.
inline ov::shell::Config serve(httplib::Server& srv, std::thread& th) {
  const int port = srv.bind_to_any_port("127.0.0.1");
  th = std::thread([&srv] { srv.listen_after_bind(); });
  while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ov::shell::Config c = ov::shell::defaultConfig();
  c.HubURL = "http://127.0.0.1:" + std::to_string(port);
  c.HubToken = "t";
  c.HubFor = c.HubURL;
  std::scoped_lock l(ov::shell::state().mu);
  ov::shell::state().cfg = c;
  return c;
}

// Stops the server and removes the bench's game folder.
inline void stop(httplib::Server& srv, std::thread& th, const std::filesystem::path& folder) {
  srv.stop();
  th.join();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
}  // namespace benchhub
