// Bramblo, the truck phone's dating chat: built-in fictional profiles, the player's
// saved state and the deck (bramb_state.cpp), moderation and the local reply engine
// (bramb_talk.cpp), the reply worker with AI replies (bramb_reply.cpp) and the phone
// kind atsBramb (bramb_kind.cpp). Everything on the state runs under atsBrambMu().
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
struct atsBrambPrompt {
  std::string q, a;
};
struct atsBrambProfile {
  std::string photo, name;
  int64_t age = 0;
  std::string g, job, town;
  int64_t miles = 0;
  std::string looking;
  double likes = 0;
  std::string bio, opener;
  std::vector<std::string> tags;
  std::vector<atsBrambPrompt> prompts;
};
// The built-in data: profiles in data order, a name index and the phrase table.
struct atsBrambData {
  std::vector<atsBrambProfile> profiles;
  std::map<std::string, size_t> byName;
  std::map<std::string, std::string> text;
};

struct atsBrambMe {
  bool made = false;
  std::string name;
  int64_t age = 25;
  std::string g = "m", show = "f", job;
};
struct atsBrambMsg {
  bool me = false, sys = false;
  std::string text;
  int64_t t = 0;
};
struct atsBrambMatch {
  std::string name;
  std::vector<atsBrambMsg> msgs;
  bool fresh = false, super = false, gone = false, done = false, scripted = false;
  int64_t t = 0, unread = 0, said = 0, strikes = 0;
  std::set<std::string> used, mem;
  // In memory only: a reply is being prepared, and what the player sent meanwhile.
  bool typing = false;
  std::deque<std::string> queue;
};
using atsBrambMatchPtr = std::shared_ptr<atsBrambMatch>;
struct atsBrambState {
  atsBrambMe me;
  std::map<std::string, std::string> seen;
  std::vector<atsBrambMatchPtr> matches;  // newest first
};

// The app's module record, guarded by atsBrambMu(); its clock is atsUnixNow().
struct atsBrambApp {
  std::optional<atsBrambState> st;
  std::filesystem::path dir;  // the data folder the state was read from
  std::function<std::chrono::milliseconds(const std::string& reply)> delay;
  std::function<void(const std::string& name, const std::string& reply)> onReply;
  std::mt19937_64 rnd;
};
std::mutex& atsBrambMu();
atsBrambApp& atsBrambAppLocked();
inline constexpr size_t kBrambKeepMsgs = 120;

// The built-in data, read once from the embedded files (none when unreadable).
const atsBrambData& atsBrambLoad();
const atsBrambProfile* atsBrambProf(const std::string& name);
// A line of the phrase table, "" when missing.
std::string atsBrambText(const std::string& key);
std::filesystem::path atsBrambFile();
atsBrambState& atsBrambStLocked();
void atsBrambSaveLocked();
atsBrambState atsBrambFresh();
atsBrambMatchPtr atsBrambMatchOf(const atsBrambState& st, const std::string& name);
uint32_t atsBrambHash(std::string_view text);
bool atsBrambLikesYou(const atsBrambProfile& p, const atsBrambMe& me);
int atsBrambSharedTags(const atsBrambProfile& p, const atsBrambMe& me);
std::vector<const atsBrambProfile*> atsBrambDeckLocked(const atsBrambState& st);
nlohmann::json atsBrambCard(const atsBrambProfile& p);
// The player's profile and one chat message as saved and as the phone gets them.
nlohmann::json atsBrambMeJSON(const atsBrambMe& me);
nlohmann::json atsBrambMsgJSON(const atsBrambMsg& m);
// Records a like, super like or pass of a profile not yet seen; true on a match. Saves.
bool atsBrambSwipeLocked(const atsBrambProfile& p, bool like, bool super);
// A uniform number in [0, 1) and a uniform index below n from the app's random source.
double atsBrambUniformLocked();
size_t atsBrambIndexLocked(size_t n);

// Moderation and the local engine.
struct atsBrambVerdict {
  bool allowed = false;
  std::string text;  // masked
  bool flagged = false;
};
std::string atsBrambLowerPad(std::string_view text);
bool atsBrambHasWord(std::string_view prepared, std::string_view phrase);
bool atsBrambHasAny(std::string_view prepared, const std::vector<std::string_view>& phrases);
atsBrambVerdict atsBrambModerate(std::string_view text);
std::string atsBrambIntent(std::string_view prepared);
std::vector<std::string> atsBrambPool(const std::string& intent);
std::string atsBrambA(std::string_view text);
std::string atsBrambFill(const std::string& line, const atsBrambMatch& m, const atsBrambMe& me);
std::string atsBrambPickLocked(atsBrambMatch& m, const std::string& intent, const atsBrambMe& me);
// (reply, action): the action is "unmatch" or "".
std::pair<std::string, std::string> atsBrambLocal(atsBrambMatch& m, const std::string& text, bool flagged,
                                                  const atsBrambMe& me);
std::vector<std::string> atsBrambQuick(const atsBrambMatch& m, const atsBrambMe& me);

// The reply worker.
bool atsBrambAIAvailable();
std::string atsBrambPersona(const atsBrambProfile& p, const atsBrambMe& me);
using atsBrambAskFn = std::function<std::string(const atsBrambProfile& p, const std::string& message,
                                                const std::vector<atsBrambMsg>& history, const atsBrambMe& me)>;
extern atsBrambAskFn atsBrambAsk;
// Starts the reply task of a chat whose `typing` the caller has just set.
void atsBrambStartReply(const std::string& name, const std::string& text, bool flagged);
std::chrono::milliseconds atsBrambTypingDelayLocked(const std::string& reply);
// Waits until no reply task runs (tests).
void atsBrambIdleForTest();
// Forgets the state, the callbacks and the hooks, seeds the random source (tests).
void atsBrambResetForTest(uint64_t seed);

nlohmann::json atsBrambReq(const std::vector<bridge::Field>& fields);  // throws
// The dating-chat app's embedded profile photo (JPEG bytes); throws "bad picture" for a
// name with a slash, backslash, dot or colon, else the reading error.
std::string atsBrambPhoto(const std::string& name);
}  // namespace ov::ats
