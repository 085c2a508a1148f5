// The desktop Notifications page: one list of the Hub's notifications, the chats with
// unread messages and the unread mail of the phone's mail app, the actions on them, and
// the tray note about new entries while the game is not running.
#pragma once
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
#include "shell/config.h"
namespace ov::phone {

struct B3Note {
  std::string key, group, title, text;
  int64_t time = 0;  // Unix milliseconds as the Hub gives them
  bool read = false;
  int64_t count = 0;
  bool open = false;
  std::string from, kind, post;  // kept, not sent
};
nlohmann::ordered_json noteJSON(const B3Note& n);

// "n:", "m:" or "c:" and 1 to 60 letters, digits, "_", ":" or "-".
bool noteKey(std::string_view key);

B3Note noteFromHub(const std::string& id, const std::string& kind, const std::string& from, const std::string& post,
                   const std::string& text, const std::string& name, int64_t time, bool read);

struct NoteList {
  std::vector<B3Note> items;  // newest first, at most 200
  bool chatMissing = false;   // the Hub has no unread-chats route
  std::vector<std::string> errors;
  bool read = false;  // at least one of the Hub's lists came
  // The first of its failures without a usable answer from the Hub, as the page says it.
  std::string away, awayDetail;  // its headline, and what the connection said ("" for nothing)
  // The Hub's own notifications list got no usable answer: what it threw (an AwayErr).
  std::exception_ptr notesAway;
};
NoteList noteGather(const shell::Config& c);
// noteGather shared between the page's list, its actions and the tray loop: a caller that
// comes while a gather for the same identity runs takes that gather's list instead of
// asking again after it.
NoteList noteGatherShared(const shell::Config& c);
// What the Hub's notifications list threw at the last gather for this identity (an
// AwayErr) when that gather, less than 90 s ago, got no usable answer; else null.
std::exception_ptr noteHubAwayNow(const shell::Config& c);

// Brings the process's mail cache up to date (at most 20 rounds); throws on a failed
// request, keeping what was stored before it.
void noteMailSync(const shell::Config& c);
std::vector<B3Note> noteMailUnread();
void noteMailRead(const std::string& id);
void resetNoteMailForTests();  // also forgets the last gather's finding
namespace testing {
// The clock the freshness of the last finding is judged by (null: the steady clock), and
// a call made when a caller joins a gather already running.
void noteClock(std::function<std::chrono::steady_clock::time_point()> now);
void noteOnJoin(std::function<void()> f);
}  // namespace testing

// The address to open for "open", "" for the other actions; throws BadErr for the
// player's mistakes and Hub errors.
std::string noteAct(const std::string& action, const std::string& key, const shell::Config& c);

// notifications.json through the atomic writer; throws on failure.
void b3SavePrefs(bool toast);

// What the tray loop remembers between its passes.
struct ToastMemory {
  std::set<std::string> seen;
  bool first = true;
};
using ShowNote = std::function<void(const std::string& title, const std::string& text)>;
// One pass of the tray loop; returns the number of new entries.
int noteToastTick(ToastMemory& mem, const std::function<bool()>& gameRunning, const ShowNote& show);
// Keeps notifCenterRoutes from starting the tray loop (tests).
void skipNoteToastLoop();
}  // namespace ov::phone
