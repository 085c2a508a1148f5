// The family's map exporter mod as the program sees it: it writes export requests
// into its companion folder (atomically, as the game's file writer does) and reads
// the program's heartbeat and status files back.
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
namespace fakeexporter {
namespace fs = std::filesystem;

class FakeExporter {
 public:
  // gameFolder: the game's user folder; the companion folder lies below it.
  explicit FakeExporter(const fs::path& gameFolder)
      : dir_(gameFolder / "modSettings" / "OstrevaneMapExporter") {}
  const fs::path& dir() const { return dir_; }
  void createFolder() const;
  // requests/<id>.xml written through a temporary name; attributes left out when empty.
  void request(const std::string& id, const std::string& savegameDirectory, const std::string& mapTitle = "") const;
  // The attributes of companion.xml, or nullopt when it is missing or does not read.
  std::optional<std::map<std::string, std::string>> companion() const;
  // (state, message) of status/<id>.xml, or nullopt.
  std::optional<std::pair<std::string, std::string>> status(const std::string& id) const;

 private:
  fs::path dir_;
};
}  // namespace fakeexporter
