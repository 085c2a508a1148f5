// The commerce apps' readers over any bytes: farm data is passed on only as the trimmed
// object text it was given and never above 256 KiB; plate texts keep to their letters
// and length; Hub answers of any shape flatten into capped lists whose every value is
// UTF-8, and request numbers read back to the text they came from. The stores' fields
// keep their caps too; the installed-apps field keeps valid ids only; download records
// pass their rules only with a size within 2 GiB and a 64-character hash; gift names
// keep to their form; recap years stay in range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "phone/commerce/app_store.h"
#include "phone/commerce/auctions.h"
#include "phone/commerce/commerce_read.h"
#include "phone/commerce/farm_ops.h"
#include "phone/commerce/gifts.h"
#include "phone/commerce/invite_season.h"
#include "phone/commerce/live_map.h"
#include "phone/commerce/market.h"
#include "phone/commerce/mod_store.h"
#include "phone/commerce/pindrel.h"
#include "phone/commerce/skin_addon.h"

namespace {
using namespace ov;
using namespace ov::phone::commerce;

void checkFields(const std::vector<bridge::Field>& fields) {
  for (const auto& f : fields) fuzz::check(validUTF8(f.value) && validUTF8(f.name), "fields are UTF-8");
}
int64_t count(const std::vector<bridge::Field>& fields, std::string_view name) {
  for (const auto& f : fields)
    if (f.name == name) return std::stoll(f.value);
  fuzz::fail("a count field is missing", name);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  try {
    auto body = farmJSON(text);
    fuzz::checkEq(body.buf, trimSpace(text), "farm data passes unchanged");
    fuzz::check(body.buf.size() <= 262144 && body.buf[0] == '{', "farm data is a small object");
  } catch (const Error& e) {
    std::string_view why = e.what();
    fuzz::check(why == "farm data too big or empty" || why == "bad farm data", "farm data refusal");
  }
  std::string plate = plateText(text);
  fuzz::check(plate.size() <= 10 && plate == trimSpace(plate), "plate length");
  for (char c : plate) fuzz::check((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-', "plate letters");
  if (auto v = wholeNumber(text)) {
    std::string t = trimSpace(text);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    int64_t back = 0;
    fuzz::check(parseInt(t, back) && back == *v, "whole number reads back");
  }
  (void)seasonNum(size % 2, size % 3, double(size) / 7);

  json apps = storeInstallList(text);
  fuzz::check(apps.is_null() || (apps.is_array() && !apps.empty() && apps.size() <= 200), "installed-apps list");
  if (apps.is_array())
    for (const auto& a : apps) fuzz::check(isStoreAppID(a.get<std::string>()), "installed-app ids are valid");
  if (giftNameSafe(std::string(text))) {
    fuzz::check(size >= 5 && size <= 119 && text.find("..") == std::string_view::npos, "gift name form");
    fuzz::check(text.find('/') == std::string_view::npos && text.find('\\') == std::string_view::npos, "gift name has no folder");
  }
  try {
    std::string path = wrappedPath(text);
    fuzz::check(path == "/api/wrapped" || path.size() == std::string("/api/wrapped?year=2026").size(), "recap path");
  } catch (const Error& e) {
    fuzz::checkEq(e.what(), "bad year", "recap year refusal");
  }

  json j = parseJSON(text);
  if (j.is_discarded()) return 0;
  hub::Picker off{shell::Config{}, {}, false};
  auto market = marketFields(jList(j, "listings"), jList(j, "threads"), off, int64_t(size) * 1000);
  checkFields(market);
  fuzz::check(count(market, "n") <= 60 && count(market, "tn") <= 30, "market caps");
  auto deals = dealFields(jList(j, "deals"));
  checkFields(deals);
  fuzz::check(count(deals, "dn") <= 40, "deal cap");
  auto escrow = escrowFields(j);
  checkFields(escrow);
  fuzz::check(count(escrow, "en") <= 60, "escrow cap");
  auto auction = auctionFields("", 0, j);
  checkFields(auction);
  fuzz::check(auction.size() == 9 && auction[3].value[0] != '-', "auction fields");
  checkFields(pindrelFields(true, j));
  checkFields(pindrelFields2(true, j));
  bridge::Response season;
  seasonFields(season, j, int64_t(size));
  checkFields(season.Fields);
  fuzz::check(season.Fields.size() <= 1 + 8 + 12 * 4 + 1 + 15, "season fields");
  auto app = storeAppFields(j, off);
  checkFields(app);
  fuzz::check(count(app, "n") <= 30, "review cap");
  auto charts = storeChartFields(j);
  checkFields(charts);
  fuzz::check(count(charts, "top_n") <= 20 && count(charts, "inst_n") <= 20, "chart caps");
  auto notify = storeNotifyFields(j, 0);
  checkFields(notify);
  fuzz::check(count(notify, "n") <= 200, "notice cap");
  MsRecord r = msRecordOf(j);
  if (msRecordOK(r)) fuzz::check(r.size >= 1 && r.size <= 2147483648LL && r.sha256.size() == 64, "record rules");
  for (const auto& l : jList(j, "listings")) checkFields(msListingFields("m0_", l));
  auto voices = svWanted(j);
  fuzz::check(voices.size() <= 200, "voice line cap");
  auto recap = wrappedFields(j, int64_t(size) * 1000);
  checkFields(recap);
  fuzz::check(count(recap, "n") <= 12, "card cap");
  for (const auto& g : jList(j, "send")) (void)giftNoticeJSON(GiftNotice{giftSendOf(g).id, giftSendOf(g).title});
  return 0;
}
