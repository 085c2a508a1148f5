/*
 * Answers the phone's Marketplace requests by checking them, calling the hub and flattening its
 * JSON answers into named reply fields. handleMarket settles which identity the hub call carries
 * and picks the branch by request kind; a malformed id or price raises an Error before the hub is
 * asked. On the way back marketFields, dealFields and escrowFields number their entries in
 * prefixes such as l0_, t0_m3_ or e12_, and a count field tells the reader how far to walk.
 * Listings and deals share the item details of mkSpecFields, whose ref goes out to the seller's
 * side alone.
 */
#include "phone/commerce/market.h"
#include <chrono>
#include "base/error.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/sync.h"
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/auctions.h"
#include "phone/commerce/commerce_read.h"
#include "shell/state.h"
namespace ov::phone {
using bridge::fB;
using bridge::fF;
using bridge::fI;
using bridge::Field;
namespace commerce {
namespace {
// Entries beyond these limits are dropped without an error, so the counts in a reply say what was
// sent, not what the hub holds.
constexpr size_t kMkListings = 60, kMkPhotos = 6, kMkThreads = 30, kMkMessages = 20, kMkDeals = 40, kMkEscrow = 60, kMkSpecCfgs = 64;

// Text that fails the check becomes an empty field instead of costing the whole listing: a kind of
// "a b" arrives as "".
std::string specOrEmpty(const std::string& s) { return isSpecText(s) ? s : std::string(); }
std::string pfx(char letter, size_t i) { return letter + std::to_string(i) + "_"; }
}  // namespace

MkSpec mkSpecOf(const json& r) {
  MkSpec s;
  s.kind = jText(r, "kind");
  s.fill = jText(r, "fill");
  s.amount = jNum(r, "amount");
  s.count = jInt(r, "count");
  s.sub = jText(r, "sub");
  s.age = jInt(r, "age");
  s.wear = jNum(r, "wear");
  s.configs = jIntMap(r, "configs");
  s.ref = jText(r, "ref");
  return s;
}

std::vector<Field> mkSpecFields(const std::string& p, bool showRef, const MkSpec& s) {
  std::vector<Field> out = {
      {p + "kind", specOrEmpty(s.kind)}, {p + "fill", specOrEmpty(s.fill)}, fF(p + "amount", s.amount),
      fI(p + "count", s.count),          {p + "sub", specOrEmpty(s.sub)},   fI(p + "age", s.age),
      {p + "wear", formatFixed(s.wear, 3)},
  };
  if (showRef && !s.ref.empty()) out.push_back({p + "ref", specOrEmpty(s.ref)});
  size_t n = 0;
  for (const auto& [name, v] : s.configs) {  // the map keeps byte order
    if (n >= kMkSpecCfgs) break;
    // Skipping before n moves on keeps the numbers free of gaps: a, "x y" and b give cfg0, cfg1
    // and ncfg 2.
    if (name.empty() || !isSpecText(name)) continue;
    out.push_back({p + "cfg" + std::to_string(n), name + "=" + formatInt(v)});
    ++n;
  }
  out.push_back(fI(p + "ncfg", int64_t(n)));
  return out;
}

std::vector<Field> marketFields(const json& listings, const json& threads, const hub::Picker& picker, int64_t nowMs) {
  std::vector<Field> out;
  size_t n = 0;
  for (const auto& l : listings) {
    if (n >= kMkListings) break;
    std::string id = jText(l, "id");
    if (!isMarketID(id)) continue;
    // The number is taken only after the id has passed, so a refused listing leaves no gap and the
    // final n equals the entries sent. Conversations and deals follow the same order.
    std::string p = pfx('l', n++);
    bool mine = jBool(l, "mine");
    appendFields(out, {
                    {p + "id", id},
                    {p + "seller", jText(l, "seller")},
                    {p + "name", clip(jText(l, "name"), 40)},
                    {p + "farm", clip(jText(l, "farm"), 40)},
                    {p + "title", clip(jText(l, "title"), 60)},
                    fI(p + "price", jInt(l, "price")),
                    {p + "cat", clip(jText(l, "cat"), 16)},
                    {p + "key", clip(jText(l, "key"), 200)},
                    {p + "brand", clip(jText(l, "brand"), 30)},
                    fF(p + "hours", jNum(l, "hours")),
                    {p + "damage", formatFixed(jNum(l, "damage"), 3)},
                    {p + "note", clip(jText(l, "note"), 600)},
                    {p + "server", clip(jText(l, "server"), 40)},
                    fI(p + "time", jInt(l, "time")),
                    fB(p + "mine", mine),
                    {p + "state", jText(l, "state")},
                    fB(p + "trade", jBool(l, "trade")),
                    fI(p + "sold", jInt(l, "sold")),
                    fB(p + "online", jBool(l, "online")),
                    {p + "cond", clip(jText(l, "cond"), 16)},
                    {p + "place", clip(jText(l, "place"), 40)},
                });
    appendFields(out, mkSpecFields(p, mine, mkSpecOf(l)));
    // The pointer is null when the auction is missing or is no object, so it must be tested before
    // it is read.
    if (const json* a = jObj(l, "auction"); a && jBool(*a, "on")) appendFields(out, auctionFields(p, nowMs, *a));
    if (std::string av = jText(l, "avatar"); !av.empty()) {
      if (const std::string& got = picker.get("avatars", av); !got.empty()) out.push_back({p + "av", got});
    }
    size_t np = 0;
    for (const auto& ph : jList(l, "photos")) {
      if (np >= kMkPhotos) break;
      if (!ph.is_string()) continue;
      const std::string& got = picker.get("market", ph.get_ref<const std::string&>());
      // np counts the pictures really obtained. If the second of eight photos cannot be had, ph1
      // is the third and ph5 the seventh, and the eighth is not asked for.
      if (got.empty()) continue;
      out.push_back({p + "ph" + std::to_string(np++), got});
    }
    out.push_back(fI(p + "np", int64_t(np)));
  }
  out.push_back(fI("n", int64_t(n)));

  size_t tn = 0;
  for (const auto& t : threads) {
    if (tn >= kMkThreads) break;
    std::string id = jText(t, "id");
    if (!isMarketID(id)) continue;
    std::string p = pfx('t', tn++);
    const json& msgs = jList(t, "msgs");
    // Keeps the newest messages: 25 of them give off 5, so m0 is the sixth and message k stands at
    // off + k. The sizes are unsigned, so subtracting without the comparison would wrap round for
    // a short conversation.
    size_t off = msgs.size() > kMkMessages ? msgs.size() - kMkMessages : 0;
    appendFields(out, {
                    {p + "id", id},
                    {p + "lid", jText(t, "listing")},
                    {p + "title", clip(jText(t, "title"), 60)},
                    {p + "with", clip(jText(t, "withName"), 40)},
                    {p + "key", clip(jText(t, "key"), 200)},
                    fB(p + "seller", jBool(t, "seller")),
                    fI(p + "off", int64_t(off)),
                });
    size_t k = 0;
    for (size_t i = off; i < msgs.size(); ++i, ++k) {
      const json& m = msgs[i];
      std::string mp = p + "m" + std::to_string(k) + "_";
      appendFields(out, {fB(mp + "me", jBool(m, "me")), fB(mp + "sys", jBool(m, "sys")), {mp + "tx", clip(jText(m, "text"), 300)}});
      // The state is sent only along with an offer; a message whose offer is missing, zero or
      // negative gets neither field.
      if (int64_t offer = jInt(m, "offer"); offer > 0) appendFields(out, {fI(mp + "o", offer), {mp + "os", jText(m, "state")}});
    }
    out.push_back(fI(p + "n", int64_t(k)));
  }
  out.push_back(fI("tn", int64_t(tn)));
  return out;
}

std::vector<Field> mkDealFields(const std::string& p, const json& d) {
  std::string role = jText(d, "role");
  std::vector<Field> out = {
      {p + "id", jText(d, "id")},
      {p + "lid", jText(d, "listing")},
      {p + "role", role},
      {p + "save", clip(jText(d, "save"), 40)},
      {p + "with", clip(jText(d, "with"), 40)},
      fI(p + "price", jInt(d, "price")),
      {p + "title", clip(jText(d, "title"), 60)},
      {p + "key", clip(jText(d, "key"), 200)},
      fF(p + "hours", jNum(d, "hours")),
      {p + "damage", formatFixed(jNum(d, "damage"), 3)},
      {p + "state", jText(d, "state")},
      fB(p + "paid", jBool(d, "paid")),
      {p + "why", clip(jText(d, "why"), 20)},
      fI(p + "updated", jInt(d, "updated")),
  };
  appendFields(out, mkSpecFields(p, role == "seller", mkSpecOf(d)));
  return out;
}

std::vector<Field> dealFields(const json& deals) {
  std::vector<Field> out;
  size_t n = 0;
  for (const auto& d : deals) {
    if (n >= kMkDeals) break;
    if (!isMarketID(jText(d, "id"))) continue;
    appendFields(out, mkDealFields(pfx('d', n++), d));
  }
  out.push_back(fI("dn", int64_t(n)));
  return out;
}

std::vector<Field> escrowFields(const json& answer) {
  std::vector<Field> out;
  size_t k = 0;
  // The three sets share one counter and one limit, so their order decides what is cut: 50
  // listings and 20 returns leave room for ten returns and no payout. The break below ends only
  // the current set.
  for (auto [key, set] : {std::pair{"listings", "held"}, {"returns", "back"}, {"payouts", "paid"}}) {
    for (const auto& x : jList(answer, key)) {
      if (k >= kMkEscrow) break;
      std::string p = pfx('e', k++);
      appendFields(out, {
                      {p + "set", set},
                      {p + "id", clip(jText(x, "id"), 40)},
                      {p + "title", clip(jText(x, "title"), 60)},
                      {p + "storeKey", clip(jText(x, "storeKey"), 200)},
                      {p + "modName", clip(jText(x, "modName"), 60)},
                      fF(p + "hours", jNum(x, "hours")),
                      {p + "damage", formatFixed(jNum(x, "damage"), 4)},
                      {p + "wear", formatFixed(jNum(x, "wear"), 4)},
                      fI(p + "price", jInt(x, "price")),
                      {p + "buyer", clip(jText(x, "buyerName"), 40)},
                  });
      size_t c = 0;
      for (const auto& [name, v] : jIntMap(x, "configs"))
        out.push_back({p + "cfg" + std::to_string(c++), name + "=" + formatInt(v)});
      out.push_back(fI(p + "ncfg", int64_t(c)));
    }
  }
  out.push_back(fI("en", int64_t(k)));
  return out;
}

namespace {
int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Every field of that name, in file order.
std::vector<std::string> every(const bridge::Request& req, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& f : req.Fields)
    if (f.name == name) out.push_back(f.value);
  return out;
}

// Up to max texts of the fields of that name: trimmed, empty ones skipped, each cut to 60 characters.
json textList(const bridge::Request& req, std::string_view name, size_t max) {
  // The limit counts the texts kept, so blank ones take no place: with a limit of 24, a blank
  // followed by b1 to b29 gives b1 to b24.
  json out = json::array();
  for (const auto& f : req.Fields) {
    if (out.size() >= max) break;
    if (f.name != name) continue;
    std::string t = trimSpace(f.value);
    if (!t.empty()) out.push_back(clip(t, 60));
  }
  return out;
}

int64_t wholeOr0(std::string_view s) { return wholeNumber(s).value_or(0); }
// A whole number read untrimmed.
int64_t untrimmedOr0(std::string_view s) {
  // Here " 3" gives 0, while wholeOr0 would give 3, so the two helpers cannot be swapped without
  // changing what the hub receives.
  int64_t v = 0;
  return parseInt(s, v) ? v : 0;
}

// Builds the listing as JSON, adds the host's photos as file parts and sends both in one form. A
// bad price stops the post, but other bad numbers become 0 and a refused photo is just left out.
void marketPost(const fs::path& G, bridge::Response& reply, const shell::Config& acting, const bridge::Request& req,
                bool host) {
  // Only the form and the 64-bit range are tested: zero and negative prices pass, while empty
  // text, "1e3" and 9223372036854775808 are refused.
  auto price = wholeNumber(req.get("price"));
  if (!price) throw Error("bad price");
  json l = json::object();
  for (const char* k : {"title", "note", "cat", "storeKey", "brand", "server"}) l[k] = req.get(k);
  l["price"] = *price;
  l["hours"] = numberOr0(req.get("hours"));
  l["damage"] = numberOr0(req.get("damage"));
  l["feed"] = flagOn(req.get("feed"));
  // Without a kind, the item details and the trade flag are not sent, even if the request carries
  // them.
  if (!req.get("kind").empty()) {
    for (const char* k : {"kind", "fill", "sub", "ref"}) l[k] = req.get(k);
    l["amount"] = numberOr0(req.get("amount"));
    l["wear"] = numberOr0(req.get("wear"));
    l["count"] = untrimmedOr0(req.get("count"));
    l["age"] = untrimmedOr0(req.get("age"));
    json cfg = json::object();
    for (const auto& f : req.Fields) {
      if (f.name != "config") continue;
      // The last equals sign splits name from value, so "a=b=3" sets a=b to 3, and "c=z" sets c to
      // 0. Text without the sign, or starting with it, is skipped; a repeated name keeps its last
      // value.
      size_t eq = f.value.rfind('=');
      if (eq == std::string::npos || f.value[0] == '=') continue;
      cfg[f.value.substr(0, eq)] = untrimmedOr0(std::string_view(f.value).substr(eq + 1));
    }
    if (!cfg.empty()) l["configs"] = std::move(cfg);
    if (json built = textList(req, "built", 24); !built.empty()) l["built"] = std::move(built);
    if (std::string mod = req.get("modName"); !mod.empty()) l["modName"] = clip(mod, 60);
    if (host && flagOn(req.get("trade"))) {
      l["trade"] = true;
      l["save"] = req.get("save");
    }
  }
  // Only the exact text "1" counts here and for signNum; "true", which flagOn accepts for the
  // trade flag, gives no sign.
  if (req.get("sign") == "1") {
    json sign = {{"where", req.get("signWhere")}, {"year", req.get("signYear")}, {"num", req.get("signNum") == "1"}};
    if (json specs = textList(req, "signSpec", 10); !specs.empty()) sign["specs"] = std::move(specs);
    l["sign"] = std::move(sign);
  }
  std::vector<hub::UpPic> pics;
  if (host) {
    auto crops = every(req, "crop");
    auto photos = every(req, "photo");
    // k counts the photos named, not those accepted, so a refused one among the first six uses up
    // a place and a seventh is not looked at. The same k pairs each photo with its crop.
    for (size_t k = 0; k < photos.size() && k < kMkPhotos; ++k) {
      std::string file;
      try {
        file = hub::gamePicture(G, photos[k]);
      } catch (const Error&) {
        continue;  // a refused photo is left out, and its crop with it
      }
      pics.push_back({file, k < crops.size() ? crops[k] : std::string()});
    }
  }
  std::map<std::string, std::vector<hub::UpPic>> parts;
  if (!pics.empty()) parts["photo"] = std::move(pics);
  // The replace handler turns bytes that are not valid UTF-8 into U+FFFD. With the default strict
  // handler dump would throw, and one stray byte in a note would stop the post.
  auto form = hub::uploadForm({{"listing", l.dump(-1, ' ', false, json::error_handler_t::replace)}}, parts);
  json answer;
  hub::hubDo(acting, "POST", "/api/market/post", form, &answer);
  std::string title = jText(answer, "title");
  reply.add("id", jText(answer, "id"));
  reply.add("title", title);
  reply.add("note", jText(answer, "note"));
  shell::logf("listed {} in the Marketplace showcase", goQuote(clip(title, 40)));
}

void marketList(const fs::path& G, bridge::Response& reply, const shell::Config& acting, const std::string& as, bool host) {
  json answer;
  hub::hubDo(acting, "GET", "/api/market/list", hub::NoBody{}, &answer);
  hub::Picker picker{acting, hub::idFolder(G, as), host};
  auto fields = marketFields(jList(answer, "listings"), jList(answer, "threads"), picker, nowMillis());
  // A guest gets no deal fields at all, not even dn, so a missing dn means something other than a
  // dn of 0.
  if (host) appendFields(fields, dealFields(jList(answer, "deals")));
  for (auto& f : fields) reply.Fields.push_back(std::move(f));
}
}  // namespace
}  // namespace commerce

// The identity is worked out before the kind is looked at, so the hub calls below run as the
// player named in "as". The host test reads the same value, and the host-only kinds refuse before
// they call the hub.
void handleMarket(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace commerce;
  std::string as = req.get("as");
  shell::Config acting = hub::identCfg(as, req.get("asName"), req.get("asFarm"), settings);
  bool host = hub::isHostKey(as);
  std::string id = req.get("id");
  const std::string& k = req.Kind;
  if (k == "marketList") {
    marketList(G, reply, acting, as, host);
  } else if (k == "marketTrade") {
    if (!host) throw Error("only the host can buy or sell online");
    std::string deal = req.get("deal");
    if (!id.empty() && !isMarketID(id)) throw Error("bad listing");
    if (!deal.empty() && !isMarketID(deal)) throw Error("bad sale");
    json body = {{"action", req.get("action")}, {"id", id},   {"deal", deal}, {"save", req.get("save")},
                 {"gone", req.get("gone") == "1"},  {"refunded", req.get("refunded") == "1"}};
    json answer;
    hub::hubDo(acting, "POST", "/api/market/trade", body, &answer);
    // The single sale is wrapped in a list so that it comes back in the form marketList uses, as
    // d0_ fields with dn 1. An answer without a valid id gives only dn 0.
    for (auto& f : dealFields(json::array({answer}))) reply.Fields.push_back(std::move(f));
  } else if (k == "marketEscrow") {
    if (!host) throw Error("only the host can do this");
    json answer;
    hub::hubDo(acting, "GET", "/api/market/escrow", hub::NoBody{}, &answer);
    for (auto& f : escrowFields(answer)) reply.Fields.push_back(std::move(f));
  } else if (k == "marketPost") {
    marketPost(G, reply, acting, req, host);
  } else if (k == "marketUpdate") {
    if (!isMarketID(id)) throw Error("bad listing");
    json body = {{"id", id}, {"action", req.get("action")}, {"title", req.get("title")}, {"note", req.get("note")}};
    // A blank price leaves the key out of the body, which keeps "no price given" apart from a
    // price of 0.
    if (std::string price = trimSpace(req.get("price")); !price.empty()) {
      auto v = wholeNumber(price);
      if (!v) throw Error("bad price");
      body["price"] = *v;
    }
    hub::hubDo(acting, "POST", "/api/market/update", body);
  } else if (k == "marketReport") {
    if (!isMarketID(id)) throw Error("bad listing");
    hub::hubDo(acting, "POST", "/api/market/report", json{{"id", id}, {"reason", req.get("reason")}});
  } else if (k == "marketMessage") {
    std::string thread = req.get("thread");
    if (!id.empty() && !isMarketID(id)) throw Error("bad listing");
    if (!thread.empty() && !isMarketID(thread)) throw Error("bad conversation");
    // Either id may be empty and is then sent as "". An unreadable offer becomes 0 rather than an
    // error, and so does an index with blanks around it.
    json body = {{"id", id},
                 {"thread", thread},
                 {"text", req.get("text")},
                 {"answer", req.get("answer")},
                 {"offer", wholeOr0(req.get("offer"))},
                 {"index", untrimmedOr0(req.get("index"))}};
    json answer;
    hub::hubDo(acting, "POST", "/api/market/message", body, &answer);
    reply.add("thread", jText(answer, "thread"));
  } else {
    throw Error("unknown request");
  }
}
}  // namespace ov::phone
