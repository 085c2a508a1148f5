// One-to-one calls with real voice: the call page's claim and reports (call2State),
// the active call the page is given (voiceCur), the voice state the phone reads in
// calls.xml, and the local routes the page talks through.
//
// Lock order: the calls-file lock (hub::callsFileLock), then voiceCur's lock, then
// call2State's lock; the State lock last and briefly. No lock is held across a Hub
// request or while the page is opened.
#pragma once
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "base/http.h"
#include "base/sync.h"
#include "hub/calls_doc.h"
namespace ov::phone {
namespace fs = std::filesystem;
using VClock = std::chrono::steady_clock;
using hub::XCall;

// The clock of the voice rules (25 s opening, 8 s current owner, 6 s takeover, 5 s
// reopen, 90 s phone audio); tests put a hand-moved one in place, {} restores.
VClock::time_point voiceNow();
void setVoiceClock(std::function<VClock::time_point()> now);

// "Real voice on calls", read under the State lock (taken and released here).
bool voiceCallsOn();

struct Call2State {
  std::mutex mu;
  std::string id;
  int64_t epoch = 0;
  VClock::time_point since{}, opened{}, seen{}, reopened{};
  std::string tab, state;
  bool mic = false, muted = false, claimed = false;
  bool muteWanted = false;
  int64_t muteSeq = 0;
  // End presses of this call (in any window) and the last the owning window took: until
  // it took them, its reports are answered with endSeq, and it mutes as End does there.
  int64_t endSeq = 0, endTaken = 0;
  fs::path folder;
  std::vector<XCall> calls;
  std::string sig;
};
Call2State& call2State();

struct VoiceCur {
  ChangedMutex mu;  // the status reply's "voice" block
  std::string id;
  int64_t epoch = 0;
  std::string name;
  bool caller = false;
  VClock::time_point since{};
  int64_t sinceMs = 0;  // the same moment in Unix milliseconds, for the page
  bool speaker = false;
  VClock::time_point phoneAudioUntil{};
  std::string lastOpened;
  // The last ringing call of the host's list ("" = none): the call window says it rings.
  std::string ringId, ringName;
  bool ringIncoming = false;
};
VoiceCur& voiceCur();
// When a page last asked /api/status or the party state; kept outside the lock so a
// poll does not count as a change of the status reply.
void voicePolled();
VClock::time_point voiceLastPolled();

// A page's claim on a call or a party, with the record's lock held. The reporting tab
// takes the record when no tab holds it, it holds it itself, the holder has been quiet
// for 6 s or has closed; take() then copies the report's other fields. A "closed"
// report only releases the tab's own claim. True when the tab now owns the page.
inline constexpr auto kPageTakeover = std::chrono::seconds(6);
template <class Rec, class Take>
bool claimPage(Rec& r, const std::string& tab, const std::string& state, Take take) {
  const auto now = voiceNow();
  const bool free = r.tab.empty() || r.tab == tab || r.seen == VClock::time_point{} ||
                    now - r.seen > kPageTakeover || r.state == "closed";
  if (!free) return false;
  if (state == "closed") {
    if (r.tab == tab) {
      r.state = "closed";
      r.seen = now;
    }
    return false;
  }
  r.tab = tab;
  r.seen = now;
  r.claimed = true;
  r.state = state;
  take();
  return true;
}

// Back to the state of a fresh process (tests).
void resetVoiceForTests();

// Tracking and the voice state, with call2State's lock held.
void call2Track(const std::vector<XCall>& calls);
std::string call2VoiceLocked(bool voiceOn);
void call2Opened();
// The host's side of the call writer's decorating and remembering.
void calls2DecorateHost(std::vector<XCall>& calls);
void calls2Remember(const fs::path& folder, const std::vector<XCall>& calls);
// Writes the host's calls.xml again when the page's state changed what it shows.
void calls2Rewrite();
// Every 2 s, while a call is tracked, the rewrite; started once.
void startCalls2Watch();

// Follows the host's active call and opens the call page once per call.
void voiceUpdate(const std::vector<XCall>& calls);
bool voiceMatches(std::string_view id, std::string_view epoch);
// "http://" + the listen address + "/#call".
std::string callPageURL();

// Opens the call page in a task of its own, through the launcher of web addresses
// (automatic openings) or the default browser (the phone's reopen buttons). The
// opener's failure is ignored: the phone shows "opening", then "closed", and can
// ask again.
void openCallPageSoon(bool defaultBrowser);
// A route any method may use, from our own origin only (else 403 "no"), with a body
// of at most cap bytes (else 400 with tooLarge).
http::RouteRule sameOriginRule(size_t cap, std::string tooLarge);
// Fields of a page's report body: absent or null leaves v alone; another type is false.
bool reportText(const nlohmann::json& o, const char* key, std::string& v);
bool reportFlag(const nlohmann::json& o, const char* key, bool& v);

// The body of a voice route's reply for a Hub request that failed: the Hub's own words
// ("error") with its status ("hubStatus") when it answered, the pages' form of the Hub
// away when it gave no usable answer, either with the Hub's address ("hub"); any other
// failure in its own words.
nlohmann::json voiceHubError(const std::exception& e, const std::string& hubAddr);

// End was pressed on the tracked call id/epoch (whichever window): the owning window is
// told with its next report. False when that call isn't tracked.
bool call2EndPressed(const std::string& id, int64_t epoch);

// Installs the call writer's hooks (start-up).
void installCallHooks();
// /api/voice/state, /api/voice/signal and /api/voice/hangup with their rules (the
// ICE route is the party routes', shared with the party page).
void voiceRoutes(http::Mux& mux);
void voiceICEAPI(const http::Request& req, http::Response& res);

// "" matches only epoch 0; else a decimal integer equal to epoch.
bool callEpochMatches(std::string_view text, int64_t epoch);

inline constexpr const char* kGuestVoice = "voice for calls needs Ostrevane Vorn running on your own PC";
}  // namespace ov::phone
