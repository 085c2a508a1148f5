// News feeds and the weather service's replies. The lenient reader always hands
// expat a document it accepts (the repair pass is the only way in), every headline
// keeps its length caps and every date is "" or "Mon D"; the weather readers take
// any JSON and keep their list caps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/text.h"
#include "base/xml_lenient.h"
#include "fuzz_check.h"
#include "services/feed.h"
#include "services/weather.h"

namespace {
using namespace ov;
using fuzz::check;

void feed(std::string_view bytes) {
  std::vector<shell::NewsItem> items;
  try {
    items = bridge::parseFeed(bytes);
  } catch (const Error& e) {
    const std::string why = e.what();
    // Only an input without any element, or nested too deeply, is refused.
    check(why == "feed: no element found" || why == "the feed is nested too deeply", "feed refusal reason");
    return;
  }
  for (const auto& it : items) {
    check(charCount(it.Title) <= 160 && charCount(it.Text) <= 600, "headline caps");
    check(validUTF8(it.Title) && validUTF8(it.Text) && validUTF8(it.Source), "headline text is UTF-8");
    check(it.Date.empty() || (it.Date.size() >= 5 && it.Date.size() <= 6 && it.Date[3] == ' '), "short date form");
  }
  (void)bridge::shortDate(bytes.substr(0, 64));
}

void weather(std::string_view text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return;
  (void)bridge::pointsFrom(j);
  (void)bridge::stationsFrom(j);
  if (auto n = bridge::nowFrom(j, "s")) check(n->WindDir.size() <= 2, "compass point");
  check(bridge::periodsFrom(j).size() <= 8, "eight periods");
  check(bridge::hoursFrom(j).size() <= 24, "24 hours");
  for (const auto& a : bridge::alertsFrom(j)) check(charCount(a.Text) <= 500, "alert text cap");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::asText(data + 1, size - 1);
  if (data[0] % 2) weather(rest);
  else feed(rest);
  return 0;
}
