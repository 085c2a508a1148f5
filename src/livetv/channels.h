// Live TV's channel records, the filter rules and the build that turns the public
// channel database into the guide's free channels.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
namespace re2 { class RE2; }
namespace ov::livetv {

struct ltvStream {
  std::string URL, Quality, Referrer, UA;
  bool Relay = false;  // needs a Referer or User-Agent of its own: played through the relay
};

struct ltvChannel {
  std::string Key, ID, Name, Country;
  std::vector<std::string> Cats;
  std::vector<ltvStream> Streams;
  bool Mine = false;
  std::string Source, Group, Logo, EPGID;
  int64_t XID = 0;
};
using ltvChannelPtr = std::shared_ptr<const ltvChannel>;

struct ltvCat {
  std::string ID, Name;
  int Count = 0;
};

// The Hub's block list. `Updated` is kept as the JSON text the Hub sent ("" when none).
struct ltvHubList {
  std::vector<std::string> Channels, Patterns, Hidden;
  std::string Updated;
  bool channelBlocked(std::string_view id) const;
  bool urlBlocked(std::string_view address) const;
};

// The parsed channel database.
struct ltvRawChannel {
  std::string ID, Name, Network, Country, Closed;
  std::vector<std::string> AltNames, Owners, Categories;
  bool NSFW = false;
};
struct ltvRawStream {
  std::string Channel, URL, Referrer, UserAgent, Quality;
};
struct ltvRawCategory {
  std::string ID, Name;
};
struct ltvRawCountry {
  std::string Code, Name;
};
struct ltvRawBlock {
  std::string Channel;
};
struct ltvRaw {
  std::vector<ltvRawChannel> Channels;
  std::vector<ltvRawStream> Streams;
  std::vector<ltvRawCategory> Categories;
  std::vector<ltvRawCountry> Countries;
  std::vector<ltvRawBlock> Blocklist;
  bool empty() const {
    return Channels.empty() && Streams.empty() && Categories.empty() && Countries.empty() && Blocklist.empty();
  }
};
// The five files of the database, in the order they are fetched and read.
inline constexpr const char* kLtvFiles[5] = {"channels.json", "streams.json", "categories.json", "countries.json",
                                             "blocklist.json"};
// Decodes one database file (by its name) into its list of raw. Records before a fault
// are kept; false when the file did not decode whole.
bool ltvParseRawFile(std::string_view file, std::string_view bytes, ltvRaw& raw);

struct ltvRules {
  int64_t Version = 0;
  std::vector<std::string> Brands, RestreamHosts, RestreamPaths, BlockedCategories, MainCategories;
  std::vector<int64_t> RestreamPorts;
  // Derived when parsed: the compiled paths (and all of them as one pattern, when they
  // join safely), the padded normalised brands, sorted, and for each first byte of a
  // brand where its brands begin in that order (257 places).
  std::vector<std::shared_ptr<const re2::RE2>> paths;
  std::shared_ptr<const re2::RE2> anyPath;
  std::vector<std::string> brandSet;
  std::vector<uint32_t> brandFrom;
  bool brandHit(const std::vector<std::string>& names) const;
  bool brandHit(std::string_view name) const;
};
using ltvRulesPtr = std::shared_ptr<const ltvRules>;

// The built-in rules text.
std::string_view ltvBuiltinRules();
// Throws ov::Error with the decoding or pattern error.
ltvRules ltvParseRules(std::string_view jsonText);
// The rules in use: the user's livetv_rules.json when it is valid, else the built-in ones.
// A changed modification time of the file makes the next call read it again.
ltvRulesPtr ltvLoadRules();

std::string ltvNorm(std::string_view s);
// Full Unicode lower case (simple mappings).
std::string ltvLower(std::string_view s);
bool ltvBareIP(std::string_view host);
std::string ltvFreeKey(std::string_view channelID);
// "f" or "m" and 10 lower-case hexadecimal digits.
bool ltvKeyOK(std::string_view key);
int64_t ltvQualityRank(std::string_view label);
// Why a stream address is left out ("" when it may be used).
std::string ltvURLWhy(std::string_view address, const ltvRules& rules, const ltvHubList& hub);
// Whether the relay must refuse an address (its host, and the Hub's patterns).
bool ltvHostBad(std::string_view address, const ltvRules& rules, const ltvHubList& hub);

struct ltvBuilt {
  std::vector<ltvChannelPtr> channels;
  std::vector<ltvCat> cats;
  std::map<std::string, int> dropped;
};
ltvBuilt ltvBuild(const ltvRules& rules, const ltvRaw& raw, const ltvHubList& hub);
}  // namespace ov::livetv
