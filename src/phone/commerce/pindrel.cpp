/*
 * Serves the phone's Pindrel postings by sending each request to the hub and flattening the JSON
 * answer into named reply fields. handlePindrel2 takes list, view, create, edit, renew and
 * message, and hands other actions to handlePindrel, whose replies carry no photos. Both act as
 * the player named in "as", or the host when it is empty. Pictures need the host, a known game
 * folder and a game other than BeamNG; the list fetches its thumbnails on several threads, and all
 * of them end before the reply is filled.
 */
#include "phone/commerce/pindrel.h"
#include <map>
#include <semaphore>
#include <thread>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/sync.h"
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
namespace ov::phone {
using bridge::fB;
using bridge::fI;
using bridge::Field;
namespace commerce {
namespace {
// Eight picture slots are read though four photos are allowed, so a fifth picture gives an error
// instead of being dropped unseen.
constexpr size_t kPinPosts = 60, kPinThumbPosts = 30, kPinCats = 30, kPinTakers = 20, kPinPhotos = 4, kPinSlots = 8, kPinThumbGate = 4;

// Renames the fields in place and hands them on, so "title" with "p0_" becomes "p0_title".
std::vector<Field> prefixed(const std::string& p, std::vector<Field>&& fields) {
  for (auto& f : fields) f.name = p + f.name;
  return std::move(fields);
}
}  // namespace

// 6 to 16 lower-case hex digits. Nothing in that set needs escaping, which is why the view request
// can put the id straight into its address.
bool isPostingID(std::string_view s) {
  if (s.size() < 6 || s.size() > 16) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool pindrelBeam(const shell::Config& c, const bridge::Request& req) {
  return c.ClientGame == "beamng" || req.get("game") == "beamng";
}

// The short form is for a list row and the full one for a single posting. In the full form at most
// 20 takers follow as t0_id, t0_name and so on, and "tn" says how many were sent. It can be
// smaller than "nTakers", which is the hub's own number.
std::vector<Field> pindrelFields(bool full, const json& p) {
  std::vector<Field> out = {
      {"id", jText(p, "id")},
      {"title", clip(jText(p, "title"), 80)},
      {"price", clip(jText(p, "price"), 24)},
      {"where", clip(jText(p, "where"), 60)},
      fI("time", jInt(p, "time")),
      {"cat", jText(p, "cat")},
      {"catLabel", clip(jText(p, "catLabel"), 40)},
      fB("filled", jBool(p, "filled")),
      fB("closed", jBool(p, "closed")),
      fB("job", jBool(p, "job")),
      fB("mine", jBool(p, "mine")),
  };
  if (!full) return out;
  appendFields(out, {
                  {"body", clip(jText(p, "body"), 2000)},
                  {"author", jText(p, "author")},
                  {"authorName", clip(jText(p, "authorName"), 40)},
                  fB("took", jBool(p, "took")),
                  fI("nTakers", jInt(p, "nTakers")),
                  fB("canDelete", jBool(p, "canDelete")),
                  {"pickedName", clip(jText(p, "pickedName"), 40)},
                  fB("pickedMe", jBool(p, "pickedMe")),
              });
  size_t n = 0;
  for (const auto& t : jList(p, "takers")) {
    if (n >= kPinTakers) break;
    std::string pre = "t" + std::to_string(n++) + "_";
    out.push_back({pre + "id", jText(t, "id")});
    out.push_back({pre + "name", clip(jText(t, "name"), 40)});
  }
  out.push_back(fI("tn", int64_t(n)));
  return out;
}

// Fields that only handlePindrel2's replies carry, in addition to pindrelFields. "np" is capped,
// so a posting with six photos reports 4.
std::vector<Field> pindrelFields2(bool full, const json& p) {
  size_t np = std::min(jList(p, "photos").size(), kPinPhotos);
  std::vector<Field> out = {{"payKind", clip(jText(p, "payKind"), 10)}, fI("amount", jInt(p, "amount")), fI("np", int64_t(np))};
  if (!full) {
    // The short form of pindrelFields leaves the author's name out, so it is added here. The full
    // form already has it, and adding it there would send it twice.
    out.push_back({"authorName", clip(jText(p, "authorName"), 40)});
    return out;
  }
  appendFields(out, {
                  {"payWord", clip(jText(p, "payWord"), 12)},
                  {"group", clip(jText(p, "group"), 20)},
                  fB("expired", jBool(p, "expired")),
                  fB("canRenew", jBool(p, "canRenew")),
                  fI("edited", jInt(p, "edited")),
                  fB("friend", jBool(p, "friend")),
              });
  return out;
}

void pindrelOne(bridge::Response& r, const hub::Picker& picker, const json& post) {
  appendFields(r, pindrelFields(true, post));
  appendFields(r, pindrelFields2(true, post));
  const json& photos = jList(post, "photos");
  size_t k = std::min(photos.size(), kPinPhotos);
  for (size_t i = 0; i < k; ++i) {
    // An entry that isn't a string becomes an empty id but keeps its place, so the ph numbers
    // still match the hub's order.
    std::string id = photos[i].is_string() ? photos[i].get<std::string>() : std::string();
    std::string ph = "ph" + std::to_string(i);
    r.add(ph, id);
    // The _file field is present only when the picture was obtained. The id alone tells the phone
    // that a photo exists.
    if (const std::string& got = picker.get("pindrel", id); !got.empty()) r.add(ph + "_file", got);
  }
  r.Fields.push_back(fI("phn", int64_t(k)));
}

// The result has one slot for each id, in the same order. A slot stays empty when the picker is
// off, the id is empty or the fetch fails.
std::vector<std::string> fetchThumbs(const hub::Picker& picker, const std::vector<std::string>& ids, size_t gate) {
  std::vector<std::string> slots(ids.size());
  if (!picker.on) return slots;
  // At least one place, because with none every task would wait forever in acquire. Declared
  // outside the block below, so it outlives the threads that use it.
  std::counting_semaphore<> places(ptrdiff_t(std::max<size_t>(gate, 1)));
  {
    std::vector<std::jthread> tasks;  // joined when the block ends, before any slot is read
    tasks.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      if (ids[i].empty()) continue;
      // Each task copies the index, which the loop goes on changing, and has a picker of its own.
      // The tasks write to different slots, so the vector needs no lock. Each id gets its thread
      // right away; the semaphore limits only how many fetch at once.
      tasks.emplace_back([&, i, own = picker] {
        places.acquire();
        // An exception that left the thread's function would end the program, and the place would
        // not be released.
        try {
          slots[i] = own.get("pindrel", ids[i]);
        } catch (...) {
          // a failed fetch only leaves its slot empty
        }
        places.release();
      });
    }
  }
  return slots;
}

namespace {
// An empty text when there is no photo or the first entry isn't a string; fetchThumbs skips it.
std::string firstPhoto(const json& post) {
  const json& photos = jList(post, "photos");
  return !photos.empty() && photos[0].is_string() ? photos[0].get<std::string>() : std::string();
}

void pindrelList(bridge::Response& r, const shell::Config& acting, const hub::Picker& picker, const bridge::Request& req) {
  std::string query = "cat=" + http::queryEscape(req.get("cat"));
  if (req.get("mine") == "1") query += "&mine=1";
  query += "&q=" + http::queryEscape(req.get("q"));
  json answer;
  hub::hubDo(acting, "GET", "/api/pindrel?" + query, hub::NoBody{}, &answer);
  const json& posts = jList(answer, "posts");
  size_t n = std::min(posts.size(), kPinPosts);
  // Only the first 30 postings get a thumbnail. With 60 postings, rows 30 to 59 are sent without
  // one.
  std::vector<std::string> first(std::min(n, kPinThumbPosts));
  for (size_t i = 0; i < first.size(); ++i) first[i] = firstPhoto(posts[i]);
  auto thumbs = fetchThumbs(picker, first, kPinThumbGate);
  for (size_t i = 0; i < n; ++i) {
    std::string p = "p" + std::to_string(i) + "_";
    appendFields(r, prefixed(p, pindrelFields(false, posts[i])));
    appendFields(r, prefixed(p, pindrelFields2(false, posts[i])));
    // Rows past the end of thumbs are normal, so the index is tested before the slot is read.
    if (i < thumbs.size() && !thumbs[i].empty()) r.add(p + "thumb", thumbs[i]);
  }
  const json& cats = jList(answer, "cats");
  size_t cn = std::min(cats.size(), kPinCats);
  for (size_t i = 0; i < cn; ++i) {
    std::string p = "c" + std::to_string(i) + "_";
    r.add(p + "id", jText(cats[i], "id"));
    r.add(p + "label", jText(cats[i], "label"));
    r.add(p + "group", jText(cats[i], "group"));
    r.Fields.push_back(fI(p + "n", jInt(cats[i], "n")));
  }
  r.Fields.push_back(fI("n", int64_t(n)));
  r.Fields.push_back(fI("cn", int64_t(cn)));
}

void pindrelWrite(const fs::path& G, bridge::Response& r, const shell::Config& acting, const hub::Picker& picker,
                  const bridge::Request& req, const std::string& act, bool beam, bool host) {
  std::string id = req.get("id");
  // Only an edit has to name an existing posting. For a new one the id is passed on unchecked.
  if (act == "edit" && !isPostingID(id)) throw Error("bad posting");
  std::map<std::string, std::string> text = {{"action", act}};
  // Just these fields are forwarded; anything else in the request doesn't reach the hub.
  for (const char* k : {"id", "cat", "title", "body", "where", "price", "payKind", "amount", "keep"}) text[k] = req.get(k);
  std::vector<hub::UpPic> pics;
  // Gaps between the slots are fine: file0 and file3 give two photos, each with the crop of its
  // own slot number.
  for (size_t i = 0; i < kPinSlots; ++i) {
    std::string file = req.get("file" + std::to_string(i));
    if (file.empty()) continue;
    // The refusals stand inside the loop, past the empty-slot test, so a posting without pictures
    // still goes through for BeamNG players and guests.
    if (beam) throw Error("photos on Pindrel need Farming Simulator");
    if (!host) throw Error("pictures only work for the player running Ostrevane Vorn");
    // Tested before adding, so the fifth picture throws while nothing has been sent yet.
    if (pics.size() >= kPinPhotos) throw Error(std::to_string(kPinPhotos) + " photos at most");
    pics.push_back({hub::gamePicture(G, file), req.get("crop" + std::to_string(i))});
  }
  json answer;
  // The same text fields go out either way, as an upload form when there are photos and as plain
  // JSON when there are none.
  if (!pics.empty()) {
    hub::hubDo(acting, "POST", "/api/pindrel", hub::uploadForm(text, {{"photo", pics}}), &answer);
  } else {
    json body = json::object();
    for (const auto& [k, v] : text) body[k] = v;
    hub::hubDo(acting, "POST", "/api/pindrel", body, &answer);
  }
  // An answer without a posting adds no fields and is not an error.
  if (const json* post = jObj(answer, "post")) pindrelOne(r, picker, *post);
}
}  // namespace

void handlePindrel(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  std::string as = req.get("as");
  shell::Config acting = hub::identCfg(as.empty() ? "host" : as, req.get("asName"), req.get("asFarm"), settings);
  std::string act = req.get("act");
  bool served = false;
  // The action is sent to the hub as it came, so this list decides what can get through. An action
  // that handlePindrel2 doesn't know ends up here as well.
  for (std::string_view a : {"take", "untake", "pick", "close", "reopen", "reply", "delete"}) served |= act == a;
  if (!served) throw Error("unknown request");
  std::string id = req.get("id");
  if (!isPostingID(id)) throw Error("bad posting");
  json body = {{"action", act}};
  for (const char* k : {"id", "cat", "title", "body", "price", "where", "text", "who"}) body[k] = req.get(k);
  json answer;
  hub::hubDo(acting, "POST", "/api/pindrel", body, &answer);
  // Only the first field set is sent, so these replies have no payment or photo fields.
  if (const json* post = jObj(answer, "post")) appendFields(reply, pindrelFields(true, *post));
  reply.Fields.push_back(fB("mailed", jBool(answer, "mailed")));
}
}  // namespace commerce

void handlePindrel2(const fs::path& G, bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace commerce;
  std::string act = req.get("act");
  bool served = false;
  for (std::string_view a : {"list", "view", "create", "edit", "renew", "message"}) served |= act == a;
  // Handed over before the player is worked out, since handlePindrel does that itself from the
  // same request.
  if (!served) return handlePindrel(reply, settings, req);
  std::string as = req.get("as");
  if (as.empty()) as = "host";
  shell::Config acting = hub::identCfg(as, req.get("asName"), req.get("asFarm"), settings);
  // Either configuration may name the game, so both are asked. The acting one can differ from the
  // settings.
  bool beam = pindrelBeam(settings, req) || pindrelBeam(acting, req);
  bool host = as == "host";
  // The last value switches the pictures on. When it is false, fetchThumbs returns empty slots
  // without starting a thread.
  hub::Picker picker{acting, hub::idFolder(G, as), host && !beam && !G.empty()};
  if (act == "list") {
    pindrelList(reply, acting, picker, req);
  } else if (act == "view") {
    std::string id = req.get("id");
    if (!isPostingID(id)) throw Error("bad posting");
    json answer;
    hub::hubDo(acting, "GET", "/api/pindrel?id=" + id, hub::NoBody{}, &answer);
    const json* post = jObj(answer, "post");
    // Without a posting an empty object stands in, so the phone still gets the full set of fields,
    // with "phn" at 0. The write actions add no posting fields in that case.
    pindrelOne(reply, picker, post ? *post : json::object());
  } else if (act == "create" || act == "edit") {
    pindrelWrite(G, reply, acting, picker, req, act, beam, host);
  } else {
    // Renew and message share this path: both need an existing posting, and "text" is sent along
    // for either.
    std::string id = req.get("id");
    if (!isPostingID(id)) throw Error("bad posting");
    json answer;
    hub::hubDo(acting, "POST", "/api/pindrel", json{{"action", act}, {"id", id}, {"text", req.get("text")}}, &answer);
    if (const json* post = jObj(answer, "post")) pindrelOne(reply, picker, *post);
    reply.Fields.push_back(fB("sent", jBool(answer, "sent")));
    reply.add("to", jText(answer, "to"));
  }
}
}  // namespace ov::phone
