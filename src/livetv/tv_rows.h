// Live TV's rows on the in-game TVs' home page (fwTVLiveRow and fwTVLivePage are
// declared in services.h): cards that open the guide, the set-up page or a channel.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "livetv/channels.h"
namespace ov::livetv {
std::string ltvHomeCard(std::string_view address, std::string_view title, std::string_view subtitle,
                        std::string_view glyph, bool big, std::string_view colour);
std::string ltvChanCard(const ltvChannel& c, std::string_view subtitle);
std::string ltvHomeRowHTML(std::string_view title, const std::vector<std::string>& cards);
// The card colour of a channel name (a 31-multiplier hash of its code points, modulo 10).
std::string_view ltvChanColour(std::string_view name);
}  // namespace ov::livetv
