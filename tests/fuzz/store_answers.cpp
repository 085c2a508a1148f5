// The phone stores' and the gift installer's readers over any bytes: Hub answers of any
// shape flatten into capped lists whose every value is UTF-8; the installed-apps field
// keeps valid ids only; download records pass their rules only with a safe name, a size
// within 2 GiB and a 64-character hash; gift names keep to their form; recap years stay
// in range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "phone/commerce/app_store.h"
#include "phone/commerce/commerce_read.h"
#include "phone/commerce/gifts.h"
#include "phone/commerce/live_map.h"
#include "phone/commerce/mod_store.h"
#include "phone/commerce/skin_addon.h"

namespace {
using namespace ov;
using namespace ov::phone::commerce;

void utf8Fields(const std::vector<bridge::Field>& fields) {
  for (const auto& f : fields) fuzz::check(validUTF8(f.value) && validUTF8(f.name), "fields are UTF-8");
}
int64_t countOf(const std::vector<bridge::Field>& fields, std::string_view name) {
  for (const auto& f : fields)
    if (f.name == name) return std::stoll(f.value);
  fuzz::fail("a count field is missing", name);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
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
  auto app = storeAppFields(j, off);
  utf8Fields(app);
  fuzz::check(countOf(app, "n") <= 30, "review cap");
  auto charts = storeChartFields(j);
  utf8Fields(charts);
  fuzz::check(countOf(charts, "top_n") <= 20 && countOf(charts, "inst_n") <= 20, "chart caps");
  auto notify = storeNotifyFields(j, 0);
  utf8Fields(notify);
  fuzz::check(countOf(notify, "n") <= 200, "notice cap");
  MsRecord r = msRecordOf(j);
  if (msRecordOK(r)) fuzz::check(r.size >= 1 && r.size <= 2147483648LL && r.sha256.size() == 64, "record rules");
  for (const auto& l : jList(j, "listings")) utf8Fields(msListingFields("m0_", l));
  auto voices = svWanted(j);
  fuzz::check(voices.size() <= 200, "voice line cap");
  auto recap = wrappedFields(j, int64_t(size) * 1000);
  utf8Fields(recap);
  fuzz::check(countOf(recap, "n") <= 12, "card cap");
  for (const auto& g : jList(j, "send")) (void)giftNoticeJSON(GiftNotice{giftSendOf(g).id, giftSendOf(g).title});
  return 0;
}
