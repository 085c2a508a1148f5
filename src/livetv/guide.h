// The programme guide of the user's own channels: an Xtream server's short guide per
// channel, or the XMLTV guide an M3U list names, loaded in the background.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "livetv/channels.h"
namespace ov::livetv {
struct ltvSource;
struct ltvXtream;

struct ltvProg {
  std::string Title;
  int64_t Start = 0, Stop = 0;  // Unix seconds
};
struct ltvEPGAnswer {
  std::string kind;  // "ok", "none" (an own channel without a guide) or "later" (free channels)
  std::optional<ltvProg> now, next;
  int64_t at = 0;  // when the answer was made (Unix seconds)
};
// The programme now and next of a channel; may fetch. Never fails: a failure is "none".
ltvEPGAnswer ltvEPG(const ltvChannel& c);
// The titles of the programme now on and the next one, from the cache only ("" when unknown).
std::pair<std::string, std::string> ltvEPGCached(const ltvChannel& c);

// The server's short guide for one stream; throws ov::Error.
std::vector<ltvProg> ltvXtreamEPG(const ltvXtream& login, int64_t streamID);
// Throws ov::Error "no guide" when the answer doesn't decode.
std::vector<ltvProg> ltvParseXtreamEPG(std::string_view bytes);

// Guide id to its programmes, in document order.
using ltvGuide = std::map<std::string, std::vector<ltvProg>>;
// The programmes of a guide id from the list's loaded guide, and whether it holds the
// id; starts a background load when none is loaded or the last try is 6 hours old.
std::pair<std::vector<ltvProg>, bool> ltvXMLTVFor(const ltvSource& list, const std::string& epgID);
// Fetches and reads a guide (gzip or plain, told by its first bytes); throws ov::Error.
ltvGuide ltvFetchXMLTV(const std::string& address, const std::set<std::string>& wanted);
// Fills `piece` with the next bytes; false at the end. May throw ov::Error (a read error).
using ltvReader = std::function<bool(std::string& piece)>;
// The wanted channels' programmes from 6 hours before `now` to 12 hours after, 40 each
// at most. A break keeps what was read before it; with nothing read it throws
// ov::Error "the guide couldn't be read".
ltvGuide ltvParseXMLTV(const ltvReader& read, const std::set<std::string>& wanted, int64_t now);
// Unix seconds of "YYYYMMDDhhmmss" with an optional " +hhmm"; 0 when unusable.
int64_t ltvXMLTVTime(std::string_view text);
// Tests: an empty cache and no guides.
void ltvEPGResetForTest();
}  // namespace ov::livetv
