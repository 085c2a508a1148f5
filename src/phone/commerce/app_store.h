// The phone's app store: app pages with ratings and reviews, likes, reports, charts,
// change notices and the installed-apps count, all kept by the Hub.
#pragma once
#include <string_view>
#include <vector>
#include "base/json.h"
#include "bridge/bus.h"
#include "hub/social_records.h"
namespace ov::phone::commerce {
// ^[A-Za-z0-9_.:\-]{1,48}$
bool isStoreAppID(std::string_view s);
// ^[0-9a-f]{16}$: a Hub picture id of a review photo.
bool isReviewPhotoID(std::string_view s);
// The app page's fields from the Hub's answer for one app.
std::vector<bridge::Field> storeAppFields(const json& app, const hub::Picker& picker);
std::vector<bridge::Field> storeChartFields(const json& answer);
std::vector<bridge::Field> storeNotifyFields(const json& answer, int64_t nowSeconds);
// The installed-apps field of the phone: pieces between commas, trimmed, the valid ids
// (at most 200) in order; null when none is valid.
json storeInstallList(std::string_view field);
}  // namespace ov::phone::commerce
