// The truck phone's TV: the Hub's video channel and three channels of public-domain
// archive collections that play like television from local midnight, with a guide of
// what runs now and next, a search inside one archive channel, and the shortcuts.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
struct atsTvItem {
  std::string id, title, year;
  int64_t min = 0;
  std::string embed, url, thumb, by;
};
nlohmann::json atsTvItemJSON(const atsTvItem& it);
struct atsTvChannel {
  const char* id;
  const char* name;
  const char* query;
};
const std::vector<atsTvChannel>& atsTvChannels();
// (items, error) of one archive search with that many rows; replaceable (tests).
using atsArchiveSearchFn = std::function<std::pair<std::vector<atsTvItem>, std::string>(const std::string& query, int rows)>;
extern atsArchiveSearchFn atsArchiveSearch;
// The search itself on the archive at `base`.
std::pair<std::vector<atsTvItem>, std::string> atsArchiveSearchAt(const std::string& base, const std::string& query,
                                                                  int rows);
std::pair<std::vector<atsTvItem>, std::string> atsTvChanItems(const std::string& id, const std::string& query,
                                                              const std::string& text);
// The entries from the one whose slot holds `now`, count of them, the list looping from
// local midnight.
nlohmann::json atsTvGuide(const std::vector<atsTvItem>& items, int64_t now, int count);
// The phone's search text: cut to 60 bytes, the archive's query marks blanked.
std::string atsTvSearchText(const std::string& q);
nlohmann::json atsXTv();
nlohmann::json atsXTvSearch(const std::vector<bridge::Field>& fields);  // throws
void atsTvCacheClearForTest();
}  // namespace ov::ats
