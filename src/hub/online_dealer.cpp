// The online dealer from the phone: put an item up for sale with photos, buy,
// take back or cancel, acknowledge listings, and the bot stock report.
#include <map>
#include "base/error.h"
#include "base/text.h"
#include "hub/dealer_list.h"
#include "hub/hub_request.h"
#include "hub/kind_fields.h"
#include "hub/social_records.h"
#include "hub/sync.h"
#include "shell/config.h"
namespace ov::hub {
namespace {

// "name=value" split at the last "="; false for a value without a name.
bool splitConfig(std::string_view v, std::string& name, int64_t& value) {
  // Splitting at the last "=" lets a name contain one: "a=b=4" gives the name "a=b" and the value
  // 4.
  size_t at = v.rfind('=');
  if (at == std::string_view::npos || at == 0) return false;
  name = std::string(v.substr(0, at));
  // A value that is not a number keeps its name with 0, so "n=x" is sent as n: 0 rather than
  // dropped.
  if (!parseInt(v.substr(at + 1), value)) value = 0;
  return true;
}

// Builds the listing as one JSON form field, adds the accepted photos as file parts and replies
// with the id the Hub gave. The host check comes first, so a guest's request touches neither files
// nor the Hub.
void listingPost(HubCall& c) {
  if (!c.host) throw Error("only the host can sell on the online dealer");
  const bridge::Request& q = c.req;
  json configs = json::object();
  for (const auto& v : fieldAll(q, "config")) {
    std::string name;
    int64_t value = 0;
    // A repeated name overwrites the earlier one: "wheels=1" followed by "wheels=3" sends 3.
    if (splitConfig(v, name, value)) configs[name] = value;
  }
  json listing = json::object();
  for (const char* k : {"title", "brand", "category", "storeKey", "modName"}) listing[k] = q.get(k);
  listing["configs"] = configs;
  // Text that is no usable number, "junk" or "nan" for example, becomes 0 and doesn't fail the
  // post.
  for (const char* k : {"hours", "damage", "wear"}) listing[k] = fieldNum(q, k);
  listing["price"] = fieldInt(q, "price");
  listing["note"] = q.get("note");
  listing["location"] = q.get("location");

  std::vector<std::string> photos = fieldAll(q, "photo"), crops = fieldAll(q, "crop");
  std::vector<UpPic> kept;
  for (size_t i = 0; i < photos.size(); ++i) {
    std::string path;
    try {
      path = gamePicture(c.G, photos[i]);
    } catch (const std::exception&) {
      continue;  // a refused photo is left out; its crop is skipped with it
    }
    // The crop is looked up by the photo's position in the request, not in kept. If photo 1 of
    // 0..2 is refused, photo 2 still takes crops[2], or an empty crop when the list is shorter.
    kept.push_back({std::move(path), i < crops.size() ? crops[i] : std::string()});
  }
  // With the replace handler, invalid UTF-8 in a title or note turns into a replacement character.
  // The default handler would throw and lose the listing.
  MultipartBody body = uploadForm({{"listing", listing.dump(-1, ' ', false, json::error_handler_t::replace)}},
                                  {{"photo", kept}});
  json r;
  hubDo(c.settings, "POST", "/api/listings", body, &r);
  c.reply.add("id", jText(replyObject(r), "id"));
}

void listingAct(HubCall& c, std::string_view action) {
  if (!c.host) throw Error("only the host can use the online dealer");
  json l = hubPost(c, "/api/listings/" + std::string(action), {{"id", c.req.get("id")}});
  // An empty id counts as success with nothing to report, so the reply carries no fields.
  if (jText(l, "id").empty()) return;
  // Done before the first field is added: configs of the wrong shape throw here and leave the
  // reply empty.
  XmlElem e = prepListing(l, shell::vornFolder(c.G), c.settings);
  for (const auto& ch : e.children) {
    if (ch.name != "config") continue;
    std::string name, index;
    // Whatever attribute is not the name is taken as the index, so a config element must carry
    // just these two.
    for (const auto& [k, v] : ch.attrs) (k == "name" ? name : index) = v;
    c.reply.add("config", name + "=" + index);
  }
  c.reply.add("storeKey", jText(l, "storeKey"));
  c.reply.add("price", jInt(l, "price"));
  for (const char* k : {"hours", "damage", "wear"}) c.reply.add(k, shortG(jNum(l, k)));
  c.reply.add("title", jText(l, "title"));
}

void dealerAck(HubCall& c) {
  if (!c.host) return;  // a guest has nothing to acknowledge here
  std::vector<std::string> ids = fieldAll(c.req, "id");
  // No ids are sent as null, not as an empty list.
  hubSend(c, "/api/listings/ack", {{"ids", ids.empty() ? json(nullptr) : json(ids)}});
}

void botStock(HubCall& c) {
  json items = json::array();
  for (const auto& v : fieldAll(c.req, "item")) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
      size_t at = v.find('|', from);
      parts.push_back(v.substr(from, at == std::string::npos ? std::string::npos : at - from));
      // Stopping at the sixth part is enough to know the item is malformed, however many
      // separators follow.
      if (at == std::string::npos || parts.size() > 5) break;
      from = at + 1;
    }
    // Exactly five parts are needed: "x|y|z" and "1|2|3|4|5|6" are skipped, and the other items
    // still go out.
    if (parts.size() != 5) continue;
    int64_t price = 0;
    if (!parseInt(parts[3], price)) price = 0;
    items.push_back({{"key", parts[0]}, {"name", parts[1]}, {"brand", parts[2]}, {"price", price}, {"cat", parts[4]}});
  }
  hubSend(c, "/api/bots/stock", {{"items", items.empty() ? json(nullptr) : items}});
}
}  // namespace

void handleDealer(HubCall& c) {
  const std::string& k = c.req.Kind;
  if (k == "listingPost") return listingPost(c);
  // the action word comes from the kind itself, never from request text
  if (k == "listingBuy") return listingAct(c, "buy");
  if (k == "listingUnbuy") return listingAct(c, "unbuy");
  if (k == "listingCancel") return listingAct(c, "cancel");
  if (k == "dealerAck") return dealerAck(c);
  if (k == "botStock") return botStock(c);
  throw Error("unknown request " + goQuote(k));
}
}  // namespace ov::hub
