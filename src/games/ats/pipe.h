// The listener of the plugin's socket: takes the path, serves every connection of this
// user in its own task, at most four at a time, and says in the pipe state what is wrong.
#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include "platform/pipe_server.h"
namespace ov::ats {
namespace fs = std::filesystem;

inline constexpr int kMaxConns = 4;
inline constexpr const char* kBusyText = "All pipe instances are busy.";

fs::path atsSocketPath();  // OVOstrevaneATS in the socket folder

struct ListenTiming {
  std::chrono::milliseconds firstRetry{30000};  // while another program holds the path
  std::chrono::milliseconds backoffUnit{1000};  // after a failed accept, times the failure count
  std::chrono::milliseconds backoffMax{30000};
};
// Runs until stop is set (and srv.stop() ends a waiting accept); never returns otherwise.
void atsListenOn(platform::PipeServer& srv, const ListenTiming& t, const std::atomic<bool>& stop);
void atsListen();  // on atsSocketPath, for the life of the process
}  // namespace ov::ats
