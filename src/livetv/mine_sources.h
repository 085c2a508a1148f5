// The user's own channel sources turned into own channels: M3U playlists and the
// answers of Xtream-style servers. No input or output here; the store fetches the bytes.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "base/json.h"
#include "livetv/channels.h"
namespace ov::livetv {
struct ltvM3U {
  std::string GuideURL;
  std::vector<ltvChannelPtr> Channels;
};
// The playlist is returned even with an error ("" when none): "the list couldn't be read"
// or "no channels in that list".
std::pair<ltvM3U, std::string> ltvParseM3U(std::string_view bytes, std::string_view listID);
// Attributes of a header or #EXTINF line, names lower-cased (at most 40).
std::map<std::string, std::string> ltvAttrs(std::string_view text);
// The attribute part and the title of an #EXTINF line.
std::pair<std::string, std::string> ltvSplitExtinf(std::string_view line);
// A whole number sent as a number, a float or a text of one (0 when none).
int64_t ltvFlexInt(const json& v);
bool ltvAdultHit(const std::vector<std::string>& texts);
// "m" and the first 10 hexadecimal digits of SHA-1("mine|" id "|" text).
std::string ltvMineKey(std::string_view listID, std::string_view text);
// An http or https address with a host name.
bool ltvMineURLOK(std::string_view address);

struct ltvXtream {
  std::string Server, User, Pass;
  // The API address for the action ("" for none) and extra query values.
  std::string api(std::string_view action, const std::map<std::string, std::string>& extra = {}) const;
  std::string liveURL(int64_t streamID) const;
};
// The normalised server address; throws ov::Error with the user's text.
std::string ltvXtreamServer(std::string_view typed);
// Own channels from the category and stream answers; throws ov::Error with the user's text.
std::vector<ltvChannelPtr> ltvParseXtream(const ltvXtream& login, std::string_view categories,
                                          std::string_view streams, std::string_view listID);
}  // namespace ov::livetv
