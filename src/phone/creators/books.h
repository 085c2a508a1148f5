// The phone's books app on the Hub: book pages with reviews, the discussion boards and
// the charts, read into numbered reply fields.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "base/json.h"
#include "bridge/bus.h"
namespace ov::phone::creators {
// ^[A-Za-z0-9_.\-]{1,48}$
bool isBookID(std::string_view s);
// ^[a-f0-9]{12}$
bool isBookPostID(std::string_view s);
// A book page: counts, ranks, stars, the player's own review and the reviews.
std::vector<bridge::Field> bkBookFields(const json& book);
// One post under a prefix (twelve fields).
void bkPostFields(std::vector<bridge::Field>& out, const std::string& prefix, const json& post);
// A board, or a thread with its replies.
std::vector<bridge::Field> bkPostsFields(const json& board);
// The charts: min, days and five lists of book rows.
std::vector<bridge::Field> bkChartFields(const json& charts);
}  // namespace ov::phone::creators
