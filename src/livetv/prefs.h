// The user's Live TV preferences (livetv_prefs.json), the home country, the display
// names of countries and categories, and the channel query shared by the bus kind,
// the JSON API and the TV home rows.
//
// The prefs lock is never held together with the Live TV state lock.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include "base/json.h"
#include "livetv/channels.h"
namespace ov::livetv {
namespace fs = std::filesystem;

struct ltvPrefs {
  std::vector<std::string> Favs;    // oldest first, at most 200
  std::vector<std::string> Recent;  // newest first, at most 20
  bool NoticeSeen = false;
  std::map<std::string, int64_t> Reported;  // "<key>|<reason>" -> Unix seconds
};
inline constexpr size_t kLtvMaxFavs = 200, kLtvMaxRecent = 20;

std::mutex& ltvPrefsMu();  // the prefs lock
fs::path ltvPrefsPath();
ltvPrefs& ltvPrefsLocked();   // read from the file at the first call of the process
void ltvPrefsSaveLocked();    // errors ignored
ltvPrefs ltvPrefsGet();
void ltvSetFav(std::string_view key, bool on);
void ltvPushRecent(std::string_view key);
void ltvSetNoticeSeen();
// Tests: forget the record so the next use reads the file again.
void ltvPrefsResetForTest();

std::string ltvCountry();
std::string ltvCountryFromLocale(std::string_view locale);
// The country of the user's locale (LC_ALL, LC_MESSAGES, then LANG), or "".
std::string ltvLocaleCountry();
std::string ltvCountryName(std::string_view code);
std::string ltvCatName(std::string_view id);
std::string ltvCleanID(std::string_view s);
std::string ltvCleanCC(std::string_view s);
std::string ltvSub(const ltvChannel& c);

struct ltvRows {
  std::vector<ltvChannelPtr> rows;
  int total = 0;
};
struct ltvQueryArgs {
  std::string cat, cc, q;
  bool fav = false, recent = false, mine = false;
  int64_t off = 0, limit = 50;
};
ltvRows ltvQuery(const ltvQueryArgs& a);
// The filter of a request: the category and country cleaned, the search cut to 60
// characters, the view "fav", "recent" or "mine" (anything else: all channels).
ltvQueryArgs ltvQueryFilter(std::string_view cat, std::string_view cc, std::string_view q, std::string_view view);

using ltvAddFn = std::function<void(std::string name, std::string value)>;
void ltvStatusFields(const ltvAddFn& add);
void ltvHomeFields(const ltvAddFn& add);

}  // namespace ov::livetv
