/*
 * Writes the sentence that describes a delivery and keeps a short list of such drafts until they
 * are posted, taken or too old. atsDraftStep starts the path for a delivery: it builds the text,
 * stores the draft and pushes it to the session. The list lives in one static object, filled from
 * drafts.json on first use and written back whole after an addition or removal. Functions ending
 * in Locked expect the caller to hold atsDraftsMu.
 */
#include "games/ats/logbook/drafts.h"
#include <cmath>
#include <fmt/format.h>
#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/neighbours.h"
#include "games/ats/settings.h"
#include "shell/state.h"
#include "games/ats/phone_req.h"
#include "games/ats/trip_card.h"
namespace ov::ats {
using nlohmann::json;
using nlohmann::ordered_json;
namespace {
struct DraftList {
  bool loaded = false;
  std::vector<atsDraft> list;  // newest first
};
DraftList& draftList() {  // under atsDraftsMu
  static DraftList d;
  return d;
}

fs::path draftsPath() { return atsDataDir() / "drafts.json"; }

void draftsLoadLocked() {
  DraftList& d = draftList();
  if (d.loaded) return;
  // Set before the file is read, so a missing or broken file means an empty list and is not read
  // again on each call.
  d.loaded = true;
  d.list.clear();
  RegularRead r = readRegularFile(draftsPath(), 4 << 20);
  if (r.outcome != ReadOutcome::ok) return;
  json a = parseJSON(r.data);
  if (!a.is_array()) return;
  for (const json& o : a) {
    if (!o.is_object()) continue;
    atsDraft x;
    readJSON(o, "id", x.id);
    readJSON(o, "text", x.text);
    // A time that is not a number leaves 0, which makes the draft far too old, and the next tidy
    // drops it.
    if (auto t = o.find("time"); t != o.end() && t->is_number()) x.time = atsTrunc(t->get<double>());
    readJSON(o, "kind", x.kind);
    readJSON(o, "game", x.game);
    readJSON(o, "posted", x.posted);
    if (x.id.empty()) continue;
    d.list.push_back(std::move(x));
    if (d.list.size() >= 1000) break;  // a hand-grown file: the tidy keeps ten anyway
  }
}

// Walks from the newest, so the limit of ten cuts off the oldest. The age must be under
// kDraftLife: a draft exactly 259,200 seconds old goes, as does one with posted set.
void draftsTidyLocked(int64_t now) {
  std::vector<atsDraft> kept;
  for (auto& x : draftList().list) {
    if (kept.size() >= kDraftsKept) break;
    if (now - x.time < kDraftLife && x.posted.empty()) kept.push_back(x);
  }
  draftList().list = std::move(kept);
}

void draftsSaveLocked() {
  ordered_json a = ordered_json::array();
  for (auto& x : draftList().list) a.push_back(x.toJSON());
  try {
    fs::create_directories(atsDataDir());
    // The replace handler swaps invalid UTF-8 for a substitute character, where the default would
    // throw and lose the save.
    writeFileAtomic(draftsPath(), a.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
  } catch (const std::exception&) {
    // Not reported: the draft lives in memory until the program ends.
  }
}

// Half away from zero; 8,250 kg gives 8.3, 9,000 kg gives 9.
std::string draftTons(double kg) {
  double t = kg / 1000;
  // The choice is made before rounding: 9,960 kg is 9.96, rounds to 10.0 and prints as "10" once
  // the ".0" is cut.
  if (t < 10) {
    double w = double(atsRound(t * 10)) / 10;
    std::string s = fmt::format("{:.1f}", w);
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
  }
  return std::to_string(atsRound(t));
}
}  // namespace

std::function<json(const std::string&, const json&)> atsLogbookPhone;
json atsLogbookRunPhone(const std::string& kind, const json& args) {
  return atsLogbookPhone ? atsLogbookPhone(kind, args) : atsRunPhone(kind, args);
}

ordered_json atsDraft::toJSON() const {
  ordered_json o;
  o["id"] = fixUTF8(id);
  o["text"] = fixUTF8(text);
  o["time"] = time;
  o["kind"] = fixUTF8(kind);
  o["game"] = fixUTF8(game);
  // Left out when empty, so an unposted draft has no such key in the file or on the phone.
  if (!posted.empty()) o["posted"] = fixUTF8(posted);
  return o;
}

ordered_json atsDraft::toReply() const { return toJSON(); }

// Values from the event come first and the job only fills gaps. The sentence is built from parts
// joined by commas, and a part without usable data is dropped; a source city without a destination
// is therefore not mentioned.
std::string atsDeliveryText(const std::string& game, const json& data, const std::optional<atsJob>& job) {
  const atsGame& row = atsGameRow(game);
  std::string cargo = atsStr(data, {"cargo", "cargo.name", "cargoName"});
  std::string src = atsStr(data, {"srcCity", "source.city", "sourceCity"});
  std::string dst = atsStr(data, {"dstCity", "destination.city", "destinationCity"});
  auto [hasMass, mass] = atsNum(data, {"massKg", "cargo.mass", "mass"});
  auto [hasKm, km] = atsNum(data, {"distanceKm", "distance.km", "distance"});
  auto [hasPay, pay] = atsNum(data, {"revenue", "income", "earned"});
  if (job) {
    if (cargo.empty()) cargo = job->cargo;
    if (src.empty()) src = job->srcCity;
    if (dst.empty()) dst = job->dstCity;
    // A mass that is present but zero still counts as given, so the job's mass does not replace it
    // and the text reads "Hauled frozen LPG" without a weight.
    if (!hasMass && std::isfinite(job->massKg) && job->massKg > 0) {
      hasMass = true;
      mass = job->massKg;
    }
  }
  std::vector<std::string> parts;
  if (hasMass && mass > 0) {
    std::string p = "Hauled " + draftTons(mass) + " t";
    if (!cargo.empty()) p += " of " + atsCargoWord(cargo);
    parts.push_back(p);
  } else if (!cargo.empty()) {
    parts.push_back("Hauled " + atsCargoWord(cargo));
  } else {
    parts.push_back("Delivered a load");
  }
  if (!src.empty() && !dst.empty()) parts.push_back(src + " to " + dst);
  else if (!dst.empty())
    parts.push_back("to " + dst);
  if (hasKm && km > 0)
    parts.push_back(row.miles ? atsCommas(atsRound(km * 0.621371)) + " mi" : atsCommas(atsRound(km)) + " km");
  if (hasPay && pay > 0) parts.push_back(row.currency + atsCommas(atsRound(pay)));
  std::string out;
  for (auto& p : parts) out += (out.empty() ? "" : ", ") + p;
  return fixUTF8(out);
}

// The load must come before the insert, because the first load clears the list. The insert goes to
// the front to keep the newest first, which the tidy relies on.
atsDraft atsAddDraft(const std::string& game, const std::string& kind, const std::string& text, int64_t now) {
  atsDraft d{atsNewID(now), clip(fixUTF8(text), kDraftText), now, kind, game, ""};
  std::scoped_lock l(atsDraftsMu());
  draftsLoadLocked();
  draftList().list.insert(draftList().list.begin(), d);
  draftsTidyLocked(now);
  draftsSaveLocked();
  return d;
}

// Does not load the file itself: the list must have been loaded already, as draftTake does before
// atsDraftPost gets here. It does not tidy either, so the list can hold more than ten until the
// next atsDrafts or atsAddDraft.
void atsPutBack(const atsDraft& d) {
  std::scoped_lock l(atsDraftsMu());
  draftList().list.insert(draftList().list.begin(), d);
  draftsSaveLocked();
}

// The tidy changes only memory here; expired drafts stay in the file until the next save. Callers
// get a copy and can use it without the lock.
std::vector<atsDraft> atsDrafts(int64_t now) {
  std::scoped_lock l(atsDraftsMu());
  draftsLoadLocked();
  draftsTidyLocked(now);
  return draftList().list;
}

void atsDraftsResetForTest() {
  std::scoped_lock l(atsDraftsMu());
  draftList() = DraftList{};
}

json atsDraftList() {
  json a = json::array();
  for (auto& d : atsDrafts(atsUnixNow())) a.push_back(json(d.toReply()));
  return a;
}

namespace {
// Finds, removes and saves under one lock, so of two requests for the same id only one gets the
// draft.
std::optional<atsDraft> draftTake(const std::string& id) {
  std::scoped_lock l(atsDraftsMu());
  draftsLoadLocked();
  auto& list = draftList().list;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->id == id) {
      // Moved out before the erase, which destroys the element.
      atsDraft d = std::move(*it);
      list.erase(it);
      draftsSaveLocked();
      return d;
    }
  return std::nullopt;
}
}  // namespace

std::pair<json, bool> atsTakeDraft(const std::string& id) {
  auto d = draftTake(id);
  if (!d) return {json::object(), false};
  return {json(d->toReply()), true};
}

// The draft is taken before the post is sent, so a second tap cannot post it twice. The lock is
// not held during the phone call, which lets other drafts be added or listed meanwhile. Returns
// the new post's id.
std::string atsDraftPost(const std::string& id, const std::string& text, const std::string& audience) {
  auto d = draftTake(id);
  if (!d) throw Error("that draft isn't there any more");
  std::string t = trimSpace(text);
  // Blank text means the draft is posted as it was written; other text is cut to kPostText
  // characters.
  t = t.empty() ? d->text : clip(fixUTF8(t), kPostText);
  json args = {{"text", t}};
  if (!audience.empty()) args["audience"] = fixUTF8(audience);
  json rec;
  try {
    rec = atsLogbookRunPhone("folvPost", args);
  } catch (...) {
    // Any failure restores the draft with its old id and time, then the same exception goes on to
    // the caller.
    atsPutBack(*d);
    throw;
  }
  shell::logf("ATS: delivery posted to Acrefolio");
  if (rec.is_object())
    if (auto f = rec.find("fields"); f != rec.end() && f->is_object())
      if (auto i = f->find("id"); i != f->end() && i->is_string()) return i->get<std::string>();
  // The post went through but the reply held no id as a string; this is still a success.
  return "";
}

void atsDraftStep(const SessionPtr& s, const std::string& game, const std::string& data,
                  const std::optional<atsJob>& job, int64_t now) {
  if (!atsLoad().Drafts) return;
  json d = parseJSON(data);
  // Unreadable event data becomes an empty object, which atsDeliveryText needs; the text then
  // rests on the job, or reads "Delivered a load".
  if (!d.is_object()) d = json::object();
  atsDraft dr = atsAddDraft(game, "delivered", atsDeliveryText(game, d, job), now);
  // Without a session the draft is already stored and can be listed later.
  if (!s) return;
  // The draft goes out before the notification that refers to it by id, and as ordered JSON so
  // that its keys keep their order.
  s->sendInOrder(ordered_json{{"t", "push"}, {"kind", "draft"}, {"data", dr.toReply()}});
  s->send({{"t", "push"},
           {"kind", "notify"},
           {"data", {{"title", "Post your delivery?"}, {"body", dr.text}, {"app", "acrefolio"}, {"draft", dr.id}}}});
}
}  // namespace ov::ats
