// The host's voice party: state from the Hub, the page's claim and reports, and party.xml.
#include "phone/party.h"
#include <algorithm>
#include <thread>
#include "base/error.h"
#include "base/text.h"
#include "bridge/bus.h"
#include "hub/social_records.h"
#include "phone/chat_kinds.h"
#include "phone/hub_handlers.h"
#include "phone/hub_json.h"
#include "shell/open_url.h"
#include "shell/state.h"
namespace ov::phone {
using nlohmann::json;
using namespace std::chrono_literals;
namespace {
// An opened page has this long to report. With no report, partyVoiceLocked goes from "opening" to
// "closed" once 25 s have passed.
constexpr auto kPartyOpening = 25s;
// Age up to which a page's last report still describes the voice; at exactly 8 s it still counts.
constexpr auto kPartyCurrent = 8s;
constexpr auto kPartyTakeover = 6s;
constexpr auto kPartyPolled = 8s;
constexpr auto kBriefAgain = 20s;
constexpr size_t kAvatarFriends = 30;
constexpr size_t kDocFriends = 60;

// A default time point stands for "never happened", so such a stamp has to be tested before an age
// is computed from it.
bool stamped(VClock::time_point t) { return t != VClock::time_point{}; }

std::string hubStr(const json& o, std::string_view key) { return hub::ciText(o, key); }

// Serves both members and pending. avFile stays empty here, and partyFetch fills it for members.
PartyMem memFrom(const json& v) {
  const json& m = hubRec(v, "members");
  return {hubStr(m, "id"), hubStr(m, "name"), hubStr(m, "avatar"), hub::ciTruth(m, "creator"), ""};
}

json memJSON(const PartyMem& m) {
  return {{"id", m.id}, {"name", m.name}, {"avatar", m.avatar}, {"creator", m.creator}};
}

std::once_flag gWatchOnce;

// The party record restarts for a new party id.
void restartLocked(PartyCur& p, const std::string& id) {
  // What belongs to one party goes here, so an earlier party's claim, talkers and mutes can't show
  // up in the next one. mic and muted may stay, because both are read only while claimed is set.
  p.party = id;
  p.tab.clear();
  p.state.clear();
  p.seen = {};
  p.claimed = false;
  p.talking.clear();
  p.conn.clear();
  p.localMute.clear();
  p.muteWanted = false;
  p.muteSeq = p.localSeq = 0;
}

}  // namespace

PartyHub partyHubFrom(const json& j) {
  if (!j.is_object()) throw hub::BadReply("bad reply from the server: not an object");
  PartyHub h;
  h.on = hub::ciTruth(j, "on");
  h.why = hubStr(j, "why");
  h.max = hubInt(j, "max");
  // A missing or null party means the player is in none; a value of another type is refused
  // instead of being read as "no party".
  if (const json* p = hub::ciFind(j, "party"); p && !p->is_null()) {
    if (!p->is_object()) badHubValue("party", "an object");
    PartyInfo info;
    info.id = hubStr(*p, "id");
    info.creator = hubStr(*p, "creator");
    info.me = hubStr(*p, "me");
    info.rev = hubInt(*p, "rev");
    info.created = hubInt(*p, "created");
    for (const auto& m : hubList(*p, "members")) info.members.push_back(memFrom(m));
    for (const auto& m : hubList(*p, "pending")) info.pending.push_back(memFrom(m));
    h.party = std::move(info);
  }
  for (const auto& v : hubList(j, "invites")) {
    const json& i = hubRec(v, "invites");
    h.invites.push_back({hubStr(i, "party"), hubStr(i, "from"), hubStr(i, "name"), hubStr(i, "avatar"),
                         hubInt(i, "count"), hubInt(i, "at"), ""});
  }
  for (const auto& v : hubList(j, "friends")) {
    const json& f = hubRec(v, "friends");
    h.friends.push_back({hubStr(f, "id"), hubStr(f, "name"), hubStr(f, "avatar"), hub::ciTruth(f, "online"),
                         hub::ciTruth(f, "invited"), ""});
  }
  return h;
}

json partyHubJSON(const PartyHub& h) {
  json o = {{"on", h.on}, {"why", h.why}, {"max", h.max}, {"party", nullptr}};
  if (h.party) {
    const auto& p = *h.party;
    json mem = json::array(), pen = json::array();
    for (const auto& m : p.members) mem.push_back(memJSON(m));
    for (const auto& m : p.pending) pen.push_back(memJSON(m));
    o["party"] = {{"id", p.id},   {"creator", p.creator}, {"me", p.me},          {"rev", p.rev},
                  {"members", mem}, {"pending", pen},       {"created", p.created}};
  }
  json inv = json::array(), fr = json::array();
  for (const auto& i : h.invites)
    inv.push_back({{"party", i.party}, {"from", i.from}, {"name", i.name}, {"avatar", i.avatar}, {"count", i.count},
                   {"at", i.at}});
  for (const auto& f : h.friends)
    fr.push_back({{"id", f.id}, {"name", f.name}, {"avatar", f.avatar}, {"online", f.online}, {"invited", f.invited}});
  o["invites"] = inv;
  o["friends"] = fr;
  return o;
}

PartyCur& partyCur() {
  static PartyCur p;
  return p;
}

// The watch thread isn't part of the reset: gWatchOnce stays used, so a thread started earlier
// keeps running on the emptied record.
void resetPartyForTests() {
  auto& p = partyCur();
  std::scoped_lock l(p.mu);
  p.hub.reset();
  p.rev = 0;
  p.fetched = p.opened = p.reopened = p.seen = {};
  p.folder.clear();
  p.lastOpened.clear();
  restartLocked(p, "");
  p.mic = p.muted = false;
  p.written.clear();
}

// Picks the word for the voice attribute. A current report from the claiming page wins, then a
// recent opening, and "closed" is what remains.
std::string partyVoiceLocked(bool voiceOn) {
  auto& p = partyCur();
  if (!voiceOn) return "off";
  const auto now = voiceNow();
  if (p.claimed && p.state != "closed" && stamped(p.seen) && now - p.seen <= kPartyCurrent) {
    if (p.state == "waiting" || p.state == "failed") return p.state;
    if (p.state == "connected") return p.mic ? "connected" : "nomic";
    return "connecting";
  }
  // A report newer than the opening ends this case. Opened at 100 s and claimed with a last report
  // at 103 s, the voice follows that report until 111 s and reads "closed" at 112 s, although 25 s
  // since the opening aren't over.
  if (stamped(p.opened) && p.opened > p.seen && now - p.opened < kPartyOpening) return "opening";
  // With no claim yet, a party whose page was opened earlier also reads "opening". The 25 s count
  // from the last fetch here, not from opened.
  if (!p.claimed && stamped(p.fetched) && now - p.fetched < kPartyOpening && !p.party.empty() && p.lastOpened == p.party)
    return "opening";
  return "closed";
}

// Builds the document from the cached state alone, with no request. Before the first fetch it
// holds little more than on="false".
XmlElem partyDocLocked(bool voiceOn, int64_t nowMs, bool withTime) {
  auto& p = partyCur();
  XmlElem e("party");
  if (withTime) e.attr("time", nowMs);
  e.attr("on", p.hub ? p.hub->on : false);
  if (!p.hub) return e;
  const PartyHub& h = *p.hub;
  e.attrOpt("why", h.why);
  // Both the Hub's answer and the local record must name a party; otherwise members, pending and
  // friends are left out and invitations remain.
  const bool in = h.party.has_value() && !p.party.empty();
  std::string voice;
  bool live = false, selfMuted = false;
  if (in) {
    e.attrOpt("id", h.party->id).attrOpt("creator", h.party->creator).attrOpt("me", h.party->me);
    voice = partyVoiceLocked(voiceOn);
    e.attrOpt("voice", voice);
    // Talking and connection marks come from page reports, so they are shown only while a report
    // is current and voice is on.
    live = voice != "closed" && voice != "opening" && voice != "off";
    selfMuted = p.claimed && live && p.muted;
    if (selfMuted) e.attr("muted", true);
  }
  if (h.max != 0) e.attr("max", h.max);
  if (in) {
    const auto& info = *h.party;
    for (const auto& m : info.members) {
      XmlElem& x = e.add("m");
      const bool self = m.id == info.me;
      x.attrOpt("id", m.id).attrOpt("name", m.name).attrOpt("avatar", m.avFile);
      if (m.creator) x.attr("host", true);
      // The player's own talking mark is dropped while he is muted, even if the page still lists
      // him as talking.
      if (live && std::find(p.talking.begin(), p.talking.end(), m.id) != p.talking.end() && !(self && selfMuted))
        x.attr("talking", true);
      if (p.localMute.count(m.id)) x.attr("muted", true);
      if (live && !self)
        if (auto it = p.conn.find(m.id); it != p.conn.end()) x.attrOpt("conn", it->second);
      if (self) x.attr("self", true);
    }
    for (const auto& m : info.pending) e.add("pending").attrOpt("id", m.id).attrOpt("name", m.name);
  }
  for (const auto& i : h.invites)
    e.add("inv").attrOpt("party", i.party).attrOpt("from", i.from).attrOpt("name", i.name).attrOpt("avatar", i.avFile)
        .attr("count", i.count);
  if (in)
    for (size_t k = 0; k < h.friends.size() && k < kDocFriends; ++k) {
      const auto& f = h.friends[k];
      XmlElem& x = e.add("friend");
      x.attrOpt("id", f.id).attrOpt("name", f.name).attrOpt("avatar", f.avFile);
      if (f.online) x.attr("online", true);
      if (f.invited) x.attr("invited", true);
    }
  return e;
}

// Compares a document without its time against the last one. With the time included, each call
// would look like a change and the file would be rewritten every time.
void partyWriteLocked() {
  auto& p = partyCur();
  if (p.folder.empty()) return;
  const bool on = voiceCallsOn();
  std::string content = xmlMarshal(partyDocLocked(on, 0, false));
  if (content == p.written) return;
  // Remembered first: a failed write is tried again only after the next change.
  p.written = std::move(content);
  try {
    std::error_code ec;
    // The error code is ignored here: if the folder can't be made, the write below is what fails.
    fs::create_directories(p.folder, ec);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    bridge::writeXMLFile(p.folder / "party.xml", partyDocLocked(on, ms));
  } catch (const std::exception&) {
    // Not reported: the phone keeps the previous party.xml until the next change.
  }
}

// The voice word changes with time alone, for example from "connected" to "closed" when reports
// stop. No request marks that moment, so this thread looks every 2 s. It is started once and runs
// until the process ends.
void startPartyWatch() {
  std::call_once(gWatchOnce, [] {
    std::thread([] {
      for (;;) {
        std::this_thread::sleep_for(2s);
        // An exception leaving the thread would end the whole program, so it is logged and the
        // loop goes on.
        try {
          auto& p = partyCur();
          std::scoped_lock l(p.mu);
          if (!p.party.empty()) partyWriteLocked();
        } catch (const std::exception& e) {
          shell::logf("party: {}", e.what());
        }
      }
    }).detach();
  });
}

// The request and the pictures come first, without the lock. The result is then stored under the
// lock, and the page is opened after its release. A failed request throws before the record is
// touched.
void partyFetch(const fs::path& folder, const shell::Config& c) {
  PartyHub h = partyHubFrom(phoneHub(c, "GET", "/api/party/state"));
  fs::path dir = folder;
  auto& p = partyCur();
  if (dir.empty()) {
    std::scoped_lock l(p.mu);
    dir = p.folder;
  }
  const hub::Picker pk{c, dir, !dir.empty()};
  if (h.party)
    for (auto& m : h.party->members) m.avFile = pk.get("avatars", m.avatar);
  for (auto& i : h.invites) i.avFile = pk.get("avatars", i.avatar);
  for (size_t k = 0; k < h.friends.size() && k < kAvatarFriends; ++k)
    h.friends[k].avFile = pk.get("avatars", h.friends[k].avatar);
  const bool on = voiceCallsOn();
  bool open = false;
  {
    std::scoped_lock l(p.mu);
    const auto now = voiceNow();
    p.fetched = now;
    if (!folder.empty()) p.folder = folder;
    // The id and rev are taken before h is moved into the record. An answer without a party leaves
    // p.rev as it was.
    std::string id = h.party ? h.party->id : "";
    if (h.party) p.rev = h.party->rev;
    p.hub = std::move(h);
    if (!id.empty()) {
      // The same id keeps the page's claim and the mutes across a refresh; only a different one
      // restarts the record.
      if (id != p.party) restartLocked(p, id);
      const auto polled = voiceLastPolled();
      // Opens a page once per party, and only when no page has polled within 8 s. lastOpened
      // outlives leaving, so coming straight back to the same party opens no second page.
      if (on && id != p.lastOpened && (!stamped(polled) || now - polled > kPartyPolled)) {
        p.lastOpened = id;
        p.opened = now;
        open = true;
      }
    } else {
      // Emptying the id is enough: the next party differs from "", so even the same one restarts
      // the record when the player returns.
      p.party.clear();
    }
    partyWriteLocked();
  }
  if (open) {
    openCallPageSoon(true);
    shell::logf("voice party: opening the call window");
  }
  startPartyWatch();
}

// Decides under the lock but fetches after releasing it, because partyFetch takes the same mutex
// and that mutex isn't recursive.
void partyPollHook(const fs::path& D, const json& brief, const Config& c) {
  bool fetch = false;
  {
    auto& p = partyCur();
    std::scoped_lock l(p.mu);
    if (brief.is_object()) {
      // A brief without a whole-number rev counts as rev 0. With p.rev 3 and a fetch 5 s ago, a
      // brief of 3 is skipped and one of 4 fetches at once.
      int64_t rev = 0;
      if (auto it = brief.find("rev"); it != brief.end() && it->is_number_integer()) rev = it->get<int64_t>();
      fetch = rev != p.rev || !stamped(p.fetched) || voiceNow() - p.fetched > kBriefAgain;
    } else {
      // Without a brief there is no rev to compare, so each call fetches as long as a party or an
      // invitation is cached.
      fetch = p.hub && (p.hub->party || !p.hub->invites.empty());
    }
  }
  if (!fetch) return;
  try {
    partyFetch(D, c);
  } catch (const std::exception&) {
    // Tried again with the next changed brief, or 20 s later.
    auto& p = partyCur();
    std::scoped_lock l(p.mu);
    p.fetched = voiceNow();
  }
}

// Pending people aren't included. Members "b" and "a" come back as "a", "b", whatever order the
// Hub used.
std::vector<std::string> partyMemberIDs() {
  auto& p = partyCur();
  std::scoped_lock l(p.mu);
  std::vector<std::string> ids;
  if (p.party.empty() || !p.hub || !p.hub->party) return ids;
  for (const auto& m : p.hub->party->members) ids.push_back(m.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace ov::phone
