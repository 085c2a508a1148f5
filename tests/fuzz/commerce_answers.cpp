// The commerce apps' readers over any bytes: farm data is passed on only as the trimmed
// object text it was given and never above 256 KiB; plate texts keep to their letters
// and length; Hub answers of any shape flatten into capped lists whose every value is
// UTF-8, and request numbers read back to the text they came from.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "phone/commerce/auctions.h"
#include "phone/commerce/commerce_read.h"
#include "phone/commerce/farm_ops.h"
#include "phone/commerce/invite_season.h"
#include "phone/commerce/market.h"
#include "phone/commerce/pindrel.h"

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
  return 0;
}
