// The creator pages' readers over any bytes: the first line is an address, which every
// check either refuses or hands on as one the same check accepts again (the showcase's
// sites within the page rule); the rest is a Hub answer whose page, feed and store
// fields stay within their caps and carry only addresses that pass their checks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/json.h"
#include "fuzz_check.h"
#include "hub/social_records.h"
#include "phone/creators/creator_pages.h"
#include "phone/creators/discord_feed.h"
#include "phone/creators/itch.h"
#include "phone/creators/quorl_chat.h"
#include "phone/creators/showcase.h"

namespace {
using namespace ov;
using namespace ov::phone::creators;

void pageCheckAddress(const std::string& url) {
  std::string page = znHTTPS(url);
  if (!page.empty()) {
    fuzz::checkEq(znHTTPS(page), page, "page address is stable");
    fuzz::check(page.size() <= 300 && page.find_first_of(" \t\r\n\"<>\\") == std::string::npos, "page address form");
  }
  std::string video = scSiteOK(url);
  fuzz::check(video.empty() || video == page, "videos pass the page rule");
  std::string store = itchURLOK(url);
  if (!store.empty()) fuzz::checkEq(itchURLOK(store), store, "store address is stable");
  if (dfFileOK(url)) fuzz::check(url.size() <= 1000, "attachment length");
  fuzz::check(dfText(url, 40).find('\t') == std::string::npos, "no tabs in cleaned text");
}

std::string pageFieldValue(const std::vector<bridge::Field>& f, const std::string& name) {
  for (const auto& x : f)
    if (x.name == name) return x.value;
  return "";
}

void pageCheckAnswer(const std::string& text) {
  json a = parseJSON(text);
  if (a.is_discarded()) return;
  const hub::Picker off{shell::defaultConfig(), {}, false};
  auto page = znFeedFields("drubo", a, off);
  fuzz::check(page.size() <= 7 + 6 * 2 + 1 + 40 * (9 + 2 + 6 + 10 * 6 + 1) + 1 + 10 * 3 + 1, "page cap");
  for (const auto& f : page)
    if (f.name.size() > 4 && f.name.compare(f.name.size() - 4, 4, "_url") == 0)
      fuzz::checkEq(znHTTPS(f.value), f.value, "page links pass the check");
  auto feed = dfFeedFields(a, 60, 0);
  fuzz::check(feed.size() <= 3 + 6 * 3 + 1 + 60 * (6 + 4 * 3 + 1) + 1, "feed cap");
  for (const auto& f : feed)
    if (f.name.size() > 2 && f.name.compare(f.name.size() - 2, 2, "_u") == 0) fuzz::check(dfFileOK(f.value), "attachments pass");
  auto list = itchListFields("games", a, off);
  fuzz::check(list.size() <= 3 + 40 * 6 + 1, "store list cap");
  auto item = itchItemFields(a, off);
  fuzz::check(item.size() == 8 && pageFieldValue(item, "sn") == "0", "store item without pictures");
  fuzz::check(quorlChatState(text.substr(0, 8)).size() <= 5, "chat state word");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t nl = text.find('\n');
  pageCheckAddress(text.substr(0, nl));
  pageCheckAnswer(nl == std::string::npos ? text : text.substr(nl + 1));
  return 0;
}
