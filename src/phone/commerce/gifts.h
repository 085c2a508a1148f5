// The gift installer: mods gifted to the account are downloaded in the background,
// checked and put into the mods folder under a free name; each outcome is reported to
// the Hub and kept as a notice for the program's own page.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "base/error.h"
#include "base/json.h"
#include "shell/config.h"
namespace ov::phone::commerce {
namespace fs = std::filesystem;

struct GiftSend {
  std::string id, title, file;
  int64_t size = 0;
  std::string sha256;
};
GiftSend giftSendOf(const json& record);

// A failure that is not tried again: the Hub is told at once.
struct GiftFinal : Error {
  using Error::Error;
};

struct GiftNotice {
  std::string id, title, file;
  bool ok = false;
  std::string err;
  bool running = false;
  int64_t at = 0;
  bool seen = false;
};
// The notice as the page reads it, keys in the record's order ("err" left out when empty).
nlohmann::ordered_json giftNoticeJSON(const GiftNotice& n);

// The ten names a gift may take in the mods folder, in order.
std::vector<std::string> giftCandidates(const std::string& file);
// The file-name rule of gifts.
bool giftNameSafe(const std::string& file);

// The installed file's path. Throws GiftFinal or a passing Error.
std::string giftInstall(const std::string& mods, const shell::Config& c, const GiftSend& g);
// Bytes on disk of the resumable download into the part file. Throws.
int64_t giftFetch(const std::string& hubPath, const fs::path& part, int64_t size, const shell::Config& c);
// One pass over the Hub's gift list. Throws when the list cannot be had.
void giftTick(const std::string& mods, const shell::Config& c);

// The notices, newest first (a copy), and the seen mark: an empty id marks all.
std::vector<GiftNotice> giftNoticeList();
void giftMarkSeen(const std::string& id);
// Forgets the try counts and notices (tests).
void giftReset();
// Shows the news on the desktop; holds platform::inform, run in a task of its own.
extern std::function<void(const std::string& caption, const std::string& text)> giftNotifyOS;
}  // namespace ov::phone::commerce
