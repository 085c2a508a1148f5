// The social apps' readers of Hub answers and request texts over any bytes: every
// document either refuses the answer with an error or is written, with no picture
// fetched while the picker is off; the crof photo names, the Hedgetalk ids, path
// segments, the about block, pet photo addresses, the nonce, drawing texts, captions
// and clip rates take any text.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/xml.h"
#include "fuzz_check.h"
#include "phone/social/app_pattern.h"
#include "phone/social/hides.h"
#include "phone/social/ht_pictures.h"
#include "phone/social/paint_posts.h"
#include "phone/social/pet_pages.h"
#include "phone/social/social_common.h"
#include "phone/social/social_docs.h"
#include "phone/social/social_fallback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  using namespace ov::phone::social;
  const std::string_view text = fuzz::asText(data, size);
  if (auto id = crofPhotoID(text)) fuzz::check(id->size() == 16 && text.starts_with("crof/"), "crof id");
  if (isHtID(text)) fuzz::check(text.find('/') == std::string_view::npos, "hedgetalk id has no path");
  try {
    const std::string seg = hubSeg(text);
    fuzz::check(seg.find('/') == std::string::npos && seg != "." && seg != "..", "one path segment");
  } catch (const Error&) {
    fuzz::check(text.empty() || text == "." || text == "..", "only dot segments refused");
  }
  if (auto a = petPhotoAddress(text, "p1", "me"))
    fuzz::check(a->starts_with("/api/pets/photo?id=p1&owner=me&v="), "canonical pet photo address");
  for (int n : {4, 16, 64})
    if (auto cells = npDecode(text, n)) fuzz::check(cells->size() == size_t(n) * n, "a drawing fills its grid");
  const std::string caption = npCaption(text);
  fuzz::check(caption.size() <= 500 && validUTF8(caption), "caption cut on a character");
  (void)clipFps(text);
  bridge::Request req;
  req.Fields = {{"age", std::string(text)}, {"traits", std::string(text)}, {"nonce", std::string(text)}};
  const std::string nonce = nonceOf(req);
  fuzz::check(nonce.size() <= 48, "nonce bounded");
  const nlohmann::json about = aboutBody(req);
  fuzz::check(about["age"].get<int64_t>() >= 0 && about["age"].get<int64_t>() <= kMaxAge, "age in range");

  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return 0;
  const hub::Picker off{shell::Config{}, "/nonexistent", false};
  auto guarded = [&](auto&& f) {
    try {
      f();
    } catch (const Error&) {
      // a refused answer
    }
  };
  guarded([&] { (void)xmlMarshal(pageDoc(j, off)); });
  guarded([&] { (void)xmlMarshal(groupDoc(j, off)); });
  guarded([&] { (void)xmlMarshal(listDoc(j, true, "s", off)); });
  guarded([&] { (void)xmlMarshal(listDoc(j, false, "s", off)); });
  guarded([&] { (void)xmlMarshal(s6Doc(j, off)); });
  guarded([&] {
    std::set<std::string> keep;
    (void)xmlMarshal(htSyncDoc(j, off, [](const std::string&) -> std::string { fuzz::fail("fetched for a guest"); }, keep));
    fuzz::check(keep.empty(), "nothing kept for a guest");
  });
  guarded([&] { (void)xmlMarshal(htPeopleDoc(j, off)); });
  guarded([&] { (void)xmlMarshal(htSpotDoc(j, off)); });
  return 0;
}
