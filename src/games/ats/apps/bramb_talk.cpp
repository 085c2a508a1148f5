/*
 * Answers a player's chat line from stored text pools. atsBrambModerate refuses, flags or masks
 * the typed text; atsBrambLocal takes the masked result, finds an intent by whole-word search and
 * updates the match's counters and memory; atsBrambPickLocked then chooses an unused line, and
 * atsBrambFill puts names, jobs and tags into it. The progress of a chat lives in the match itself
 * (said, strikes, mem, used, done), so the order of the checks in atsBrambLocal decides what the
 * player gets. The caller must hold atsBrambMu() for atsBrambLocal, which calls the Locked picker
 * without locking.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>
#include "base/text.h"
#include "games/ats/apps/bramb.h"
namespace ov::ats {
namespace {
using Words = std::vector<std::string_view>;

// Explicit words and requests for nude pictures: never sent.
const Words& brambRefused() {
  // Entries must be lower case with single spaces, since they are searched in text prepared by
  // atsBrambLowerPad. The views point at string literals, so they stay valid for the whole run.
  static const Words w = {"nude",    "nudes",     "naked",   "sex",         "sexting", "sext",      "porn",
                          "porno",   "xxx",       "boobs",   "tits",        "titties", "dick",      "cock",
                          "pussy",   "penis",     "vagina",  "blowjob",     "handjob", "horny",     "orgasm",
                          "cum",     "send pics", "send nudes", "nsfw",     "onlyfans", "strip",    "stripping",
                          "masturbate", "fuck me", "erotic", "genitals"};
  return w;
}
// Suggestive or pushy phrases: sent, but answered by the local engine as crude.
const Words& brambFlagged() {
  static const Words w = {"sexy",          "hot body",        "your body",     "body count",  "in bed",
                          "bed",           "bedroom",         "stay the night", "spend the night", "stay over",
                          "sleep over",    "sleepover",       "come over tonight", "my place", "your place",
                          "hook up",       "hookup",          "hooking up",    "netflix and chill", "send a pic",
                          "send me a pic", "send a picture",  "send pictures", "pic of you", "what are you wearing",
                          "kiss",          "make out",        "cuddle",        "lingerie",    "bikini",
                          "legs",          "curves"};
  return w;
}
// Swear words: masked as typed.
const Words& brambMasked() {
  // Each entry must be a single lower-case word: atsBrambModerate compares whole runs of letters,
  // so a phrase with a space would never match.
  static const Words w = {"fuck",  "fucking", "fucker", "fucked", "shit",   "shitty",  "bullshit", "damn",  "dammit",
                          "bitch", "bitches", "bastard", "ass",   "asshole", "crap",   "hell",     "piss",  "pissed",
                          "prick", "douche",  "jackass", "goddamn", "motherfucker", "screw", "bloody", "wtf"};
  return w;
}

// One intent with the phrases that trigger it. The intent name is also part of the text keys that
// atsBrambPool builds, so renaming one means renaming its texts.
struct BrambIntentRow {
  const char* intent;
  Words phrases;
};
const std::vector<BrambIntentRow>& brambIntents() {
  // Row order is priority, as the first row with a hit wins. "breakfast" stands under date and
  // food and gives date; "how old are you" must reach age before the bare "you" in back. Hobby has
  // two rows: "for fun" comes before job so that "what do you do for fun" is a hobby question,
  // while loose words such as "into" wait until later. An apostrophe becomes a space in prepared
  // text, hence both "hows" and "how s".
  static const std::vector<BrambIntentRow> t = {
      {"bye", {"bye", "goodnight", "good night", "gotta go", "gtg", "ttyl", "talk later", "talk soon", "see ya",
               "see you later", "nighty night"}},
      {"date", {"ride along", "ridealong", "date", "dinner", "lunch", "breakfast", "meet up", "meet", "grab a drink",
                "drinks", "drink", "coffee", "hang out", "go out", "movie", "movies", "dance", "dancing",
                "take you out", "pick you up", "rodeo", "fair"}},
      {"hru", {"how are you", "how r u", "how are u", "how you doing", "hows it going", "how s it going",
               "how was your day", "how is your day", "hows your day", "how s your day", "how ya doing", "hru",
               "how have you been", "you good"}},
      {"wyd", {"wyd", "what are you doing", "what are you up to", "what you up to", "whatcha doing",
               "what you doing", "up to anything", "busy today"}},
      {"about", {"tell me about yourself", "about you", "tell me more", "who are you", "your story"}},
      {"weekend", {"weekend", "weekends", "saturday", "sunday", "day off", "days off", "free time", "ideal sunday"}},
      {"hobby", {"for fun", "hobby", "hobbies"}},
      {"job", {"what do you do", "for work", "for a living", "your job", "you work", "where do you work",
               "like your job", "work at", "your work", "job like"}},
      {"age", {"how old"}},
      {"town", {"where are you from", "where do you live", "where you from", "what town", "live in", "from around",
                "your town", "tell me about"}},
      {"pets", {"dog", "dogs", "puppy", "cat", "cats", "kitten", "horse", "horses", "pet", "pets"}},
      {"farm", {"farm",  "farming", "farmer", "tractor", "tractors", "harvest", "crop",   "crops", "field", "fields",
                "cow",   "cows",    "cattle", "pig",     "pigs",     "sheep",   "chicken", "chickens", "hay", "corn",
                "wheat", "combine", "barn",   "acres",   "plow",     "plowing", "seeding", "baling", "bales", "ranch"}},
      {"food", {"food", "eat", "eating", "tacos", "pizza", "steak", "bbq", "cook", "cooking", "hungry", "pie", "burger",
                "breakfast"}},
      {"music", {"music", "song", "songs", "concert", "band", "guitar", "sing", "singing", "playlist"}},
      {"hobby", {"hobby", "hobbies", "for fun", "do you like", "are you into", "into", "favorite", "favourite",
                 "passion"}},
      {"joke", {"tell me a joke", "joke", "funny story", "make me laugh"}},
      {"compliment", {"cute", "pretty", "beautiful", "handsome", "gorgeous", "stunning", "lovely", "nice smile",
                      "your smile", "your eyes", "love your", "like your profile", "great profile", "nice profile",
                      "adorable"}},
      {"lol", {"lol", "haha", "hahaha", "lmao", "rofl", "hehe", "funny", "lmfao"}},
      {"thanks", {"thanks", "thank you", "thx", "ty", "appreciate it"}},
      {"back", {"wbu", "hbu", "and you", "you", "what about you", "how about you", "same"}},
      {"greet", {"hey", "hi", "hello", "howdy", "sup", "yo", "hiya", "heya", "good morning", "morning", "evening",
                 "hey there"}},
  };
  return t;
}
// Measured on prepared text, which is two characters longer than the typed line, so "back" is
// considered for lines of up to 15 bytes.
constexpr size_t kBrambBackShort = 18;

// The fallback group of an intent without a pool of its own.
std::string brambGroupOf(const std::string& intent) {
  // The values are middle parts of cp_date_r_ keys: "compliment" gives "nice" and so
  // cp_date_r_nice1 to cp_date_r_nice3. An intent missing here gets an empty group, which leaves
  // atsBrambPool with nothing to fall back on.
  static const std::map<std::string, std::string> g = {
      {"greet", "hi"},     {"hru", "hru"},       {"wyd", "hru"},      {"compliment", "nice"}, {"thanks", "nice"},
      {"lol", "lol"},      {"joke", "lol"},      {"job", "job"},      {"town", "town"},       {"farm", "farm"},
      {"hobby", "likes"},  {"weekend", "likes"}, {"back", "likes"},   {"pets", "likes"},      {"food", "likes"},
      {"music", "likes"},  {"about", "likes"},   {"q", "q"},          {"other", "other"},     {"crude", "rude"},
      {"bye", "bye"}};
  auto it = g.find(intent);
  return it == g.end() ? "" : it->second;
}

// Lower case is enough because the callers pass prepared text.
bool brambLetter(char c) { return c >= 'a' && c <= 'z'; }

std::string brambTownOf(const atsBrambProfile& p) {
  if (p.town.empty()) return atsBrambText("cp_date_town");
  // "Ames, IA" becomes "Ames". Without a comma find gives npos and the whole town is kept.
  return p.town.substr(0, p.town.find(','));
}
std::string brambBio1(const std::string& bio) {
  size_t at = bio.find_first_of(".!?");
  // Keeps the end mark: "Love dogs. Hate rain." gives "Love dogs.". A bio without an end mark is
  // returned whole.
  return at == std::string::npos ? bio : bio.substr(0, at + 1);
}
// An unknown name yields a blank profile that carries just the name, so callers need no null check
// and the defaults in brambValues take over.
atsBrambProfile brambProfileOr(const std::string& name) {
  if (const auto* p = atsBrambProf(name)) return *p;
  atsBrambProfile blank;
  blank.name = name;
  return blank;
}

std::map<std::string, std::string> brambValues(const atsBrambMatch& m, const atsBrambMe& me) {
  atsBrambProfile p = brambProfileOr(m.name);
  std::map<std::string, std::string> v;
  v["name"] = p.name;
  v["me"] = me.name.empty() ? atsBrambText("cp_bramb_youDefault") : me.name;
  std::string jobDefault = atsBrambText("cp_date_r_jobDefault");
  v["job"] = p.job.empty() ? jobDefault : lowerText(p.job);
  v["ajob"] = p.job.empty() ? jobDefault : atsBrambA(p.job);
  v["town"] = brambTownOf(p);
  if (p.tags.empty()) {
    v["tag"] = v["tag2"] = atsBrambText("cp_date_r_tagDefault");
  } else {
    // The tag moves on with each message the player sends. With four tags and said at 3, tag is
    // the fourth and tag2 wraps round to the first. A negative count is treated as 0 so that the
    // index stays in range.
    size_t n = p.tags.size(), said = size_t(std::max<int64_t>(0, m.said));
    v["tag"] = lowerText(p.tags[said % n]);
    v["tag2"] = lowerText(p.tags[(said + 1) % n]);
  }
  std::string myjob = me.job.empty() ? atsBrambText("cp_bramb_farmerDefault") : lowerText(me.job);
  v["myjob"] = myjob;
  v["amyjob"] = atsBrambA(myjob);
  // A blank or odd profile still gives a usable line: the age never drops below 18, and a distance
  // of zero or less reads as 10 miles.
  v["age"] = std::to_string(std::max<int64_t>(18, p.age));
  v["dist"] = std::to_string(p.miles > 0 ? p.miles : 10) + " miles";
  v["bio1"] = brambBio1(p.bio);
  return v;
}
}  // namespace

// Makes text ready for word search. Each byte yields one byte, plus a space at either end, so the
// result is exactly two longer than the input.
std::string atsBrambLowerPad(std::string_view text) {
  std::string out = " ";
  out.reserve(text.size() + 2);
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    // The stars of masked swear words and the question mark must survive, as atsBrambLocal and
    // atsBrambIntent look for them. Testing for ASCII first keeps the result independent of the
    // locale; every byte of a multi-byte character turns into a space.
    bool keep = c < 0x80 && (std::isalnum(c) || std::isspace(c) || c == '*' || c == '?');
    out += keep ? char(c) : ' ';
  }
  out += ' ';
  return out;
}

// A hit counts when no letter touches it on either side; digits and stars are borders too. In "
// this hi " the "hi" at 2 is rejected for its neighbours t and s, and the search goes on to the
// one at 6.
bool atsBrambHasWord(std::string_view prepared, std::string_view phrase) {
  // Without this an empty phrase would be found in any text, because find returns a hit for it at
  // once.
  if (phrase.empty()) return false;
  for (size_t at = prepared.find(phrase); at != std::string_view::npos; at = prepared.find(phrase, at + 1)) {
    bool before = at > 0 && brambLetter(prepared[at - 1]);
    size_t end = at + phrase.size();
    bool after = end < prepared.size() && brambLetter(prepared[end]);
    if (!before && !after) return true;
  }
  return false;
}

bool atsBrambHasAny(std::string_view prepared, const std::vector<std::string_view>& phrases) {
  return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view p) { return atsBrambHasWord(prepared, p); });
}

atsBrambVerdict atsBrambModerate(std::string_view text) {
  std::string prep = atsBrambLowerPad(text);
  // Both word checks run on the unmasked text, since masking first would hide a phrase such as
  // "fuck me" from the refused list. A refused line comes back empty and flagged.
  if (atsBrambHasAny(prep, brambRefused())) return {false, "", true};
  atsBrambVerdict v{true, "", atsBrambHasAny(prep, brambFlagged())};
  v.text.reserve(text.size());
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // Masking works on the typed text, not the prepared copy, so case, punctuation and length stay:
  // "SHIT," becomes "S***,".
  for (size_t i = 0; i < text.size();) {
    if (!isLetter(text[i])) {
      // Bytes that are not ASCII letters are copied as they are, which keeps multi-byte characters
      // whole.
      v.text += text[i++];
      continue;
    }
    size_t j = i;
    while (j < text.size() && isLetter(text[j])) j++;
    std::string_view run = text.substr(i, j - i);
    std::string low = toLowerASCII(run);
    const auto& mask = brambMasked();
    if (std::find(mask.begin(), mask.end(), std::string_view(low)) != mask.end())
      v.text += std::string(1, run[0]) + std::string(run.size() - 1, '*');
    else
      v.text += run;
    i = j;
  }
  return v;
}

std::string atsBrambIntent(std::string_view prepared) {
  for (const auto& row : brambIntents()) {
    // Nearly any longer sentence contains "you", so the row is skipped there. "you?" is 6 bytes
    // once padded and gives back, while "what would you say about that one" falls through to
    // other.
    if (std::string_view(row.intent) == "back" && prepared.size() >= kBrambBackShort) continue;
    if (atsBrambHasAny(prepared, row.phrases)) return row.intent;
  }
  // A question mark matters just when no row matched: "hi there?" is still a greeting.
  return prepared.find('?') != std::string_view::npos ? "q" : "other";
}

std::vector<std::string> atsBrambPool(const std::string& intent) {
  std::vector<std::string> keys;
  // Keys are numbered from 1 and the first gap ends the pool, so a text numbered after a missing
  // one is not used. At most 24 are read.
  for (int n = 1; n <= 24; n++) {
    std::string k = "cp_bramb_r_" + intent + "_" + std::to_string(n);
    if (atsBrambText(k).empty()) break;
    keys.push_back(k);
  }
  if (!keys.empty()) return keys;
  std::string g = brambGroupOf(intent);
  if (g.empty()) return keys;
  // The older keys have no underscore before the number, and here a gap is skipped instead of
  // ending the search.
  for (int n = 1; n <= 3; n++) {
    std::string k = "cp_date_r_" + g + std::to_string(n);
    if (!atsBrambText(k).empty()) keys.push_back(k);
  }
  return keys;
}

std::string atsBrambA(std::string_view text) {
  std::string low = lowerText(text);
  if (low.empty()) return low;
  // The article goes by the first letter, so "Engineer" gives "an engineer".
  return (std::string_view("aeiou").find(low[0]) != std::string_view::npos ? "an " : "a ") + low;
}

// Replaces {key} marks in a single pass. Inserted values are not scanned again, so braces inside a
// player's name stay plain text.
std::string atsBrambFill(const std::string& line, const atsBrambMatch& m, const atsBrambMe& me) {
  auto values = brambValues(m, me);
  auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  std::string out;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '{' && i + 1 < line.size() && isAlpha(line[i + 1])) {
      size_t j = i + 2;
      while (j < line.size() && (isAlpha(line[j]) || (line[j] >= '0' && line[j] <= '9') || line[j] == '_')) j++;
      // A brace that is never closed, or closed after some other character, is copied literally:
      // "{unclosed" stays as it is.
      if (j < line.size() && line[j] == '}') {
        std::string name = line.substr(i + 1, j - i - 1);
        // An exact key gives the value as stored; otherwise the lower-case key is tried and the
        // value gets a capital, so {town} and {Town} differ just in the first letter. An unknown
        // key vanishes from the line.
        if (auto it = values.find(name); it != values.end()) {
          out += it->second;
        } else if (auto lo = values.find(toLowerASCII(name)); lo != values.end() && !lo->second.empty()) {
          out += upperFirst(lo->second);
        }
        i = j + 1;
        continue;
      }
    }
    out += line[i++];
  }
  return out;
}

// Draws at random from the lines of the pool this match has not heard yet. An intent without lines
// borrows those of "other", and "..." is the last resort.
std::string atsBrambPickLocked(atsBrambMatch& m, const std::string& intent, const atsBrambMe& me) {
  auto pool = atsBrambPool(intent);
  if (pool.empty()) pool = atsBrambPool("other");
  if (pool.empty()) return "...";
  std::vector<std::string> fresh;
  for (const auto& k : pool)
    if (!m.used.count(k)) fresh.push_back(k);
  if (fresh.empty()) {
    // Forgets the keys of this pool alone, so other intents keep their history. After the refill
    // the line used last may come up again at once.
    for (const auto& k : pool) m.used.erase(k);
    fresh = pool;
  }
  const std::string key = fresh[atsBrambIndexLocked(fresh.size())];
  m.used.insert(key);
  std::string line = atsBrambText(key);
  // Lines from the cp_date_r_ set mark their gap with %s. The key tells which value belongs there,
  // and the gap is rewritten as a {key} mark for atsBrambFill.
  if (key.rfind("cp_date_r_", 0) == 0) {
    const char* with = key.find("_job") != std::string::npos    ? "{job}"
                       : key.find("_town") != std::string::npos ? "{town}"
                                                                : "{tag}";
    for (size_t at = line.find("%s"); at != std::string::npos; at = line.find("%s", at + 1)) line.replace(at, 2, with);
  }
  return atsBrambFill(line, m, me);
}

// Expects text already masked by atsBrambModerate, because stars are the sign of a swear word
// here. The second value returned is "unmatch" when the match ends, else empty.
std::pair<std::string, std::string> atsBrambLocal(atsBrambMatch& m, const std::string& text, bool flagged,
                                                  const atsBrambMe& me) {
  std::string prep = atsBrambLowerPad(text);
  // Counted before any check, so the limits below include the current message.
  m.said++;
  if (flagged) {
    m.strikes++;
    // The first flagged line gets a crude reply, the second ends the match.
    if (m.strikes >= 2) return {atsBrambPickLocked(m, "unmatch", me), "unmatch"};
    return {atsBrambPickLocked(m, "crude", me), ""};
  }
  // A masked word together with a form of "you" is taken as an insult and costs two strikes at
  // once: "s*** u" ends the match on the first message.
  if (prep.find('*') != std::string::npos && atsBrambHasAny(prep, {"you", "u", "ur", "your"})) {
    m.strikes += 2;
    return {atsBrambPickLocked(m, "unmatch", me), "unmatch"};
  }
  std::string intent = atsBrambIntent(prep);
  // Swearing becomes the topic just when nothing else matched, so "d*** tractor" is still about
  // the farm.
  if (intent == "other" && prep.find('*') != std::string::npos) intent = "swear";
  atsBrambProfile p = brambProfileOr(m.name);
  std::string town = brambTownOf(p);
  if (intent == "date") {
    // Tested first so that a settled date is not agreed a second time.
    if (m.done) return {atsBrambPickLocked(m, "dateAgain", me), ""};
    // The player must have sent three messages or have warmed up the chat. A compliment followed
    // by "dinner?" gets a yes at message two; "dinner?" as the opening line is too early.
    if (m.said > 2 || m.mem.count("warm")) {
      m.done = true;
      return {atsBrambPickLocked(m, "dateYes", me), ""};
    }
    m.mem.insert("dateAsked");
    return {atsBrambPickLocked(m, "dateEarly", me), ""};
  }
  if (intent == "pets") {
    for (const auto& t : p.tags) {
      std::string low = lowerText(t);
      // Looks for parts of words so that a plural tag such as "Dogs" counts.
      if (low.find("dog") != std::string::npos || low.find("horse") != std::string::npos ||
          low.find("cat") != std::string::npos) {
        intent = "petsLove";
        break;
      }
    }
  }
  if (intent == "greet") {
    // The memory is read before it is written; the other way round, even the first greeting would
    // get the "again" line.
    if (m.mem.count("greeted")) intent = "greetAgain";
    m.mem.insert("greeted");
  } else if (intent == "job") {
    if (m.mem.count("job")) intent = "jobAgain";
    m.mem.insert("job");
  }
  // Stands after the date branch, so the warmth helps from the next message on.
  if (intent == "compliment" || intent == "lol" || intent == "joke") m.mem.insert("warm");
  // From the sixth message, one hint towards a date is dropped when the player brings no topic of
  // their own. It returns before the plan below, so a hint given at message nine delays the plan
  // to a later message.
  if (!m.done && m.said >= 6 && !m.mem.count("hinted") && (intent == "other" || intent == "lol" || intent == "back")) {
    m.mem.insert("hinted");
    return {atsBrambPickLocked(m, "hint", me), ""};
  }
  if (m.done || m.said < 9) {
    // Asks about the player's job once, and not in reply to the opening line.
    if (intent == "other" && !me.job.empty() && !m.mem.count("askedMyJob") && m.said > 1) {
      m.mem.insert("askedMyJob");
      return {atsBrambPickLocked(m, "myJob", me), ""};
    }
    return {atsBrambPickLocked(m, intent, me), ""};
  }
  // From the ninth message without a date, the match proposes one itself, whatever the intent.
  // Setting done keeps this from happening twice and lets later messages get normal replies.
  m.done = true;
  std::string plan = atsBrambText("cp_date_plan");
  if (size_t at = plan.find("%s"); at != std::string::npos) plan.replace(at, 2, town);
  return {plan, ""};
}

std::vector<std::string> atsBrambQuick(const atsBrambMatch& m, const atsBrambMe& me) {
  size_t mine = size_t(std::count_if(m.msgs.begin(), m.msgs.end(), [](const atsBrambMsg& x) { return x.me; }));
  // Before the player's first message three fixed openers are offered. They skip atsBrambFill, so
  // a {key} mark in them would be shown as it is.
  if (mine == 0)
    return {atsBrambText("cp_bramb_q_hi"), atsBrambText("cp_date_o2"), atsBrambText("cp_date_o1")};
  std::vector<std::string> keys;
  for (int n = 1; n <= 12; n++)
    if (std::string k = "cp_bramb_q" + std::to_string(n); !atsBrambText(k).empty()) keys.push_back(k);
  // The ride invitation goes to the front from the player's second message until a date is made.
  if (mine >= 2 && !m.done && !atsBrambText("cp_bramb_qRide").empty()) keys.insert(keys.begin(), "cp_bramb_qRide");
  std::vector<std::string> out;
  if (keys.empty()) return out;
  // The window of up to three replies moves one place per message and wraps: with seven keys and
  // said at 6 it shows places 6, 0 and 1.
  size_t start = size_t(std::max<int64_t>(0, m.said)) % keys.size();
  for (size_t i = 0; i < std::min<size_t>(3, keys.size()); i++)
    out.push_back(atsBrambFill(atsBrambText(keys[(start + i) % keys.size()]), m, me));
  return out;
}
}  // namespace ov::ats
