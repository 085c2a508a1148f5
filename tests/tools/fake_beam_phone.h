// Stand-ins for BeamNG on this PC: a user-folder builder (BeamNG's ini files, user
// folders of both layouts, screenshots, the installed phone mod) and a fake phone that
// talks to the program's phone API the way the phone mod does.
#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <nlohmann/json.hpp>

namespace httplib {
class Client;
}
namespace fakebeam {
namespace fs = std::filesystem;

// BeamNG's folders below root, the way the program looks for them from LOCALAPPDATA.
struct UserFolders {
  fs::path root, local;
  fs::path fromIni;      // named by BeamNG/BeamNG.drive.ini (byte-order mark, quotes, "UserPath")
  fs::path fromStartup;  // named by startup.ini of the install folder that BeamNG.drive/BeamNG.drive.ini names
  fs::path native;       // local/BeamNG/BeamNG.drive, whose highest version folder is used
  // The user folders the program finds, in its order: the ini's "current", the startup
  // folder's highest version ("0.10": 0.9 < 0.10, "0.32.1" is not a version folder)
  // and the default folder's "0.32".
  std::vector<fs::path> users() const;

  explicit UserFolders(const fs::path& root);
  // Screenshots in the first user folder: a.png, trip/b.jpg, vehicleConfigTemp/skip.png,
  // notes.txt; and one in the second (c.png) that the first folder's list does not hide.
  void addScreenshots() const;
  // mods/OV_Phone_BeamNG.zip with its version.json in the first user folder, and an
  // unpacked copy in the second.
  void addPhoneMod(const std::string& version) const;
};

struct Reply {
  int status = 0;  // 0 when the request failed
  std::string body;
  std::multimap<std::string, std::string> headers;
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  std::string header(const std::string& name) const;
};

class Phone {
 public:
  // The phone of the user folder `user`: its token is read from settings/ovphone/token.txt
  // before every request (the program may replace it).
  Phone(int port, fs::path user);
  std::string token() const;
  std::string level = "Gridmap", vehicle = "Covet";

  // A request with Origin local://local, X-OV-Token, X-OV-Level and X-OV-Vehicle; extra
  // headers are added or replace these (an empty value leaves one out).
  Reply get(const std::string& path, const std::vector<std::pair<std::string, std::string>>& extra = {}) const;
  Reply post(const std::string& path, const std::string& body,
             const std::vector<std::pair<std::string, std::string>>& extra = {}) const;
  // POST /v1/req {"kind", "fields", "hold"}.
  Reply request(const std::string& kind, const nlohmann::json& fields = nlohmann::json::array(), bool hold = false) const;
  // Polls GET /v1/ans/{id} until it answers 200 or the limit passes; the last reply.
  Reply answer(const std::string& id, std::chrono::milliseconds limit) const;

  // GET /v1/events read in the background until the object goes.
  class Events {
   public:
    Events(const Phone& p);
    ~Events();
    std::string text() const;  // everything received so far
    int status() const { return status_; }
    bool waitFor(const std::string& piece, std::chrono::milliseconds limit) const;

   private:
    mutable std::mutex mu_;
    std::string text_;
    std::atomic<int> status_{0};
    std::atomic<bool> stop_{false}, done_{false};
    std::unique_ptr<httplib::Client> cli_;
    std::thread reader_;
  };

 private:
  Reply send(const std::string& method, const std::string& path, const std::string& body,
             const std::vector<std::pair<std::string, std::string>>& extra) const;
  int port_;
  fs::path user_;
};
}  // namespace fakebeam
