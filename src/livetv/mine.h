// The user's own channel lists ("My channels"): at most eight lists, sealed on disk
// for the current user, refreshed once a day in the background.
//
// Lock order: the store's own lock is taken inside the Live TV state lock (the index
// build asks for the own channels), so the store never takes the state lock while it
// holds its own, and never fetches while holding it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "livetv/channels.h"
#include "livetv/mine_sources.h"
namespace ov::livetv {
struct ltvSource {
  std::string ID, Kind, Name, URL;  // Kind: "m3u", "file" or "xtream"
  std::optional<ltvXtream> X;
  std::string GuideURL;
  int64_t Added = 0, Updated = 0;  // Unix seconds; Updated is set by failed reads too
  std::string Err;                  // the last refresh's failure, "" after a good one
  std::vector<ltvChannelPtr> Channels;
};

struct ltvSourceInfo {
  std::string ID, Kind, Name;
  size_t Count = 0;
  int64_t Updated = 0;
  std::string Err, Host;
  bool HasGuide = false;
};

// Loads the sealed store once and starts the refresh of lists that are due; never waits.
void ltvMineEnsure();
// The own channels of every list, in list order. Takes the store's lock: the state lock
// may be held by the caller, never the other way round.
std::vector<ltvChannelPtr> ltvMineChannels();
// The number of own lists.
int ltvMineCount();
// Whether the stored lists are sealed with the system's per-user data protection.
bool ltvMineProtected();
// The list's name, or "My channels" when no list has that id.
std::string ltvMineName(std::string_view id);
// A copy of the list (its channel records are shared and never change).
std::optional<ltvSource> ltvMineSource(std::string_view id);
// The summaries in list order, and the note shown when the stored lists couldn't be opened.
std::pair<std::vector<ltvSourceInfo>, std::string> ltvMineList();

// Each of these throws ov::Error with the text for the user (never an address or a login).
ltvSourceInfo ltvMineAdd(std::string_view kind, std::string_view name, std::string_view url, std::string_view text,
                         std::string_view server, std::string_view user, std::string_view pass);
void ltvMineRemove(std::string_view id);
void ltvMineRefreshOne(std::string_view id);

// Fetches an own list's address through the guarded client (the local network allowed).
using ltvMineGetFn = std::function<std::string(const std::string& address, size_t limit)>;
std::string ltvMineGet(const std::string& address, size_t limit);
// Replaceable for tests; empty means the real fetch.
ltvMineGetFn& ltvMineGetHook();

struct ltvMineRead {
  std::vector<ltvChannelPtr> Channels;
  std::string GuideURL;
};
ltvMineRead ltvMineFetch(const ltvSource& s);

std::string ltvNewID();
std::filesystem::path ltvMinePath();
// Tests: forget what was loaded, so the next use reads the file again.
void ltvMineResetForTest();
}  // namespace ov::livetv
