// Station inputs on any bytes: the metadata reader hands out the same audio and titles
// however the stream is sliced and never more bytes than came in; a playlist gives an
// http(s) address or an error, never both.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "media/icy.h"

namespace {
using namespace ov;

std::string run(int64_t metaint, std::string_view in, size_t slice, std::vector<std::string>& titles) {
  media::IcyReader r(metaint, [&](const std::string& t) { titles.push_back(t); });
  std::string out;
  for (size_t i = 0; i < in.size(); i += slice) r.feed(in.substr(i, slice), out);
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string_view in = fuzz::asText(data, size);
  const int64_t metaint = int64_t(uint8_t(in[0]) % 64);  // 0: no metadata
  const size_t slice = 1 + uint8_t(in[1]) % 31;
  in.remove_prefix(2);
  std::vector<std::string> a, b;
  const std::string whole = run(metaint, in, in.size() + 1, a), sliced = run(metaint, in, slice, b);
  fuzz::checkEq(sliced, whole, "the same audio in any slicing");
  fuzz::check(a == b, "the same titles in any slicing");
  fuzz::check(whole.size() <= in.size(), "no more audio than came in");
  if (metaint == 0) fuzz::checkEq(whole, in, "no interval: unchanged");
  for (const auto& t : a) {
    fuzz::check(!t.empty() && validUTF8(t), "titles are clean text");
  }
  (void)media::parseICYTitle(in);
  const media::PlaylistPick p = media::playlistStream(in, "", "http://x.example/a.m3u");
  fuzz::check(p.url.empty() != p.error.empty(), "an address or an error");
  if (!p.url.empty())
    fuzz::check(p.url.starts_with("http://") || p.url.starts_with("https://"), "an http(s) address");
  (void)media::icyMetaint(in.substr(0, 24));
  return 0;
}
