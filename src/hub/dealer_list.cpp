/*
 * Fetches the open listings and the player's pending entries from the hub and writes them as
 * dealer.xml. dealerSync makes both requests, clears old photos, and has dealerDoc build the
 * document, with prepListing turning each entry into an element and fetching its photos. The file
 * is written last, so an exception at an earlier step leaves the previous one in place.
 */
#include "hub/dealer_list.h"

#include "base/error.h"
#include "bridge/bus.h"
#include "hub/hub_pictures.h"
#include "hub/hub_request.h"

namespace ov::hub {

XmlElem prepListing(const json& l0, const fs::path& D, const Config& c) {
  const json& l = jRec(l0, "listings");
  XmlElem e("listing");
  e.attr("id", jText(l, "id")).attr("seller", jText(l, "seller")).attr("sellerName", jText(l, "sellerName"));
  e.attr("sellerFarm", jText(l, "sellerFarm")).attrOpt("buyerName", jText(l, "buyerName"));
  for (const char* k : {"title", "brand", "category", "storeKey", "modName"}) e.attr(k, jText(l, k));
  for (const char* k : {"hours", "damage", "wear"}) e.attr(k, jNum(l, k));
  e.attr("price", jInt(l, "price")).attr("note", jText(l, "note")).attr("location", jText(l, "location"));
  e.attr("time", jInt(l, "time")).attr("state", jText(l, "state")).attr("mine", jTruth(l, "mine"));
  const json& photos = jList(l, "photos");
  const json& configs = jObj(l, "configs");
  // Checked before the photo loop, so a malformed config costs no picture request.
  for (auto it = configs.begin(); it != configs.end(); ++it)  // keys in byte order
    if (!it->is_number_integer() && !it->is_number_unsigned())
      throw BadReply("bad reply from the server: \"configs\" is not an object of whole numbers");
  for (const auto& p : photos) {
    // A photo of the wrong type rejects the listing, while one that merely fails to load is
    // skipped below.
    if (!p.is_string()) throw BadReply("bad reply from the server: \"photos\" is not a list of texts");
    std::string path;
    try {
      path = hubPicture(D, "dealer", p.get<std::string>(), c);
    } catch (const std::exception&) {
      continue;  // a photo that cannot be had is left out
    }
    e.add("photo").text = std::move(path);
  }
  // Written after the photos, in key order: wheels and color come out as color, then wheels.
  for (auto it = configs.begin(); it != configs.end(); ++it)
    e.add("config").attr("name", it.key()).attr("index", it->get<int64_t>());
  return e;
}

XmlElem dealerDoc(const json& listings, const json& pending, const fs::path& D, const Config& c, int64_t nowMs) {
  if (!listings.is_object() || !pending.is_object()) throw BadReply("bad reply from the server: not an object");
  XmlElem doc("dealer");
  doc.attr("time", nowMs);
  // Both payouts and returns come from the one pending reply, and the elements keep this order.
  const std::pair<const char*, const json*> lists[] = {
      {"listings", &listings}, {"payouts", &pending}, {"returns", &pending}};
  for (auto [name, src] : lists) {
    XmlElem& w = doc.add(name);
    for (const auto& l : jList(*src, name)) w.add(prepListing(l, D, c));
  }
  return doc;
}

void dealerSync(const fs::path& D, const shell::Config& c) {
  json listings, pending;
  hubDo(c, "GET", "/api/listings", NoBody{}, &listings);
  hubDo(c, "POST", "/api/listings/pending", JsonBody{"{}"}, &pending);
  // A null reply counts as an empty object and so yields empty lists; an array or a text is
  // refused before any photo is deleted.
  if (listings.is_null()) listings = json::object();
  if (pending.is_null()) pending = json::object();
  if (!listings.is_object() || !pending.is_object()) throw BadReply("bad reply from the server: not an object");
  // Old photos go first, so the document never names one that is deleted after it.
  cleanFolder(D / "dealer", std::chrono::hours(24 * 14));
  XmlElem doc = dealerDoc(listings, pending, D, c, unixMs(std::chrono::system_clock::now()));
  std::error_code ec;
  fs::create_directories(D, ec);
  bridge::writeXMLFile(D / "dealer.xml", doc);
}

}  // namespace ov::hub
