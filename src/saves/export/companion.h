// The companion of the family's map exporter mod: a heartbeat in the mod's own folder
// (modSettings/OstrevaneMapExporter), its export requests checked and run one at a
// time, and a status file answering each.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <nlohmann/json.hpp>
#include "saves/export/export_map.h"
namespace ov::saves {
namespace fs = std::filesystem;

inline constexpr std::string_view kCompanionVersion = "0.3.0.0";
inline constexpr std::string_view kInvalidRequest = "Invalid export request.";
// Request files are read only as regular files of at most this size.
inline constexpr size_t kMaxRequestFile = 1 << 20;

// Writes status/<id>.xml through status/<id>.tmp; throws ov::Error.
void meWriteStatus(const fs::path& companion, const std::string& id, const std::string& state,
                   const std::string& message);

// What one request file asks for, checked against the profile it arrived in.
struct meRequest {
  enum Kind { skip, refuse, accept } kind = skip;
  std::string message;  // refuse
  fs::path save;        // accept: the save folder, canonical
  std::string title;    // accept: the trimmed map title, "Map" when empty
};
// bytes: the file's content; id: its name less ".xml"; user: the game's user folder;
// haveInstall: whether the install folder is known. A text that does not read as XML
// is skipped (the mod may still be writing it).
meRequest checkRequest(std::string_view bytes, const std::string& id, const fs::path& user, bool haveInstall);

using meBuild = std::function<meResult(const fs::path& save, const fs::path& install, const fs::path& mods,
                                       const fs::path& out, const std::string& name, const std::string& title)>;

class meCompanion {
 public:
  meCompanion();
  ~meCompanion();  // waits for a running build
  meCompanion(const meCompanion&) = delete;
  meCompanion& operator=(const meCompanion&) = delete;

  // One pass: left-over statuses once per user folder, the heartbeat, then at most one
  // request started when no build runs.
  void step(const fs::path& user, const std::string& install, std::chrono::system_clock::time_point now);
  void note(const std::string& text);
  nlohmann::json status();
  bool busy();

  // Replaceable for tests.
  meBuild build;
  std::chrono::milliseconds wait{2000};
  std::function<std::string(const std::string& user)> modsFolderOf;

 private:
  void runBuild(fs::path companion, fs::path user, std::string install, std::string id, fs::path save,
                std::string title);
  std::mutex mu_;
  bool busy_ = false;
  std::set<std::string> cleaned_;
  std::string last_;
  std::thread task_;
};

// The loop's remembered install folder: while none is known it is looked up on every
// pass, once one is known at most once a minute; a pass without the companion folder
// neither looks up nor steps.
struct meInstallMemo {
  std::string install;
  std::chrono::steady_clock::time_point lookedUp{};
  // The companion folder of the last pass's user folder, made again only for another one.
  fs::path companionOf, companion;
  void pass(const fs::path& user, const std::function<std::string()>& lookup, std::chrono::steady_clock::time_point now,
            const std::function<void(const std::string& install)>& step);
};

// The one companion of the process (the loop's, the status route's and the idle probe's).
meCompanion& companion();
}  // namespace ov::saves
