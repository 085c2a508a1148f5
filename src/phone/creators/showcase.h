// The community video showcase: opening one listed video in this PC's browser when it
// is an https address of an allowed video site.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <string_view>
namespace ov::phone::creators {
// The allowed video sites, tried in this order (their subdomains too).
inline constexpr std::array<std::string_view, 5> kShowcaseSites = {"tiktok.com", "youtube.com", "youtu.be", "facebook.com",
                                                                    "fb.watch"};
// The page-link check of the creator pages plus an allowed site; "" otherwise.
std::string scSiteOK(std::string_view url);
// Opens a video in this PC's default browser (replaceable for tests).
extern std::function<void(const std::string&)> openVideoURL;
}  // namespace ov::phone::creators
