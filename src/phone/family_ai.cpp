#include "phone/family_ai.h"
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/text.h"
#include "bridge/bus_state.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "hub/social_records.h"
namespace ov::phone {
using nlohmann::json;
namespace {
constexpr size_t kMostTurns = 20;

const char* const kFixedCharacter =
    "\n\nRules (always): You are a fictional AI character, a contact in the player's in-game phone in the video game "
    "Farming Simulator (Ostrevane mod), texting the player. If your character is based on a real person (like the "
    "mod's creator), you are only an AI version of them in the game: never claim to be the real person and never "
    "share private details about anyone real. ";
const char* const kFamilyCharacter =
    "\n\nRules (always): You are a fictional AI family member or friend inside the video game Farming Simulator "
    "(Ostrevane mod), texting the player on their in-game phone. ";
const char* const kSwearTone =
    "Stay in character and friendly. The player opted in to casual swearing in this private one-on-one chat, so "
    "casual, mild profanity now and then is fine when it fits the character (never if the character wouldn't swear, "
    "like a grandparent), and never aimed at the player to hurt. Never slurs, hate or harassment, sexual or explicit "
    "content, or threats. ";
const char* const kKindTone = "Stay in character, warm, kind and wholesome, suitable for all ages. ";
const char* const kReplyRules =
    "Reply with ONE short text message (1-2 sentences, under 40 words), plain text, no markdown, no emoji, no lists, "
    "no name prefix. Use the game facts only when they fit and never invent game numbers. You cannot do things in "
    "the game (no sending money or items). If the player sincerely asks whether you are real, human or an AI, say "
    "honestly that you are an AI character in the game. Never sexual, romantic or explicit. No medical, legal or "
    "risky financial advice, but say kindly that a real professional or someone they trust can help. If the player "
    "seems in crisis or mentions self-harm, answer with care and encourage them to talk to someone they trust or "
    "local emergency services right away. Never manipulate: no guilt-tripping, no pressure to keep playing or reply, "
    "never ask for money or personal information. Now and then, when it fits (late at night, long sessions), gently "
    "encourage a real break: water, food, sleep, fresh air. ";
const char* const kMemoryTask =
    "Task: Keep short private notes for this character about the player. Plain text, at most 6 short facts "
    "separated by \"; \", under 60 words in total. Only what the player said about themselves, their farm or "
    "preferences that is nice to remember (names of pets, favourite crops, plans). Never store passwords, addresses, "
    "phone numbers, e-mail addresses, real full names, health details or anything private. No commentary, only the "
    "notes.";

bool isGuest(const bridge::Request& req) {
  const std::string as = req.get("as");
  return !as.empty() && as != "host";
}

// Every run of 6 or more characters of the key in the text: a provider that echoes
// part of the key in its message must not carry it to the phone or the log.
std::string withoutKey(std::string text, const std::string& key) {
  constexpr size_t kPart = 6;
  if (key.size() < kPart) {
    if (!key.empty())
      for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), "[key]");
    return text;
  }
  for (size_t i = 0; i + kPart <= text.size();) {
    size_t best = 0;
    for (size_t k = 0; k + kPart <= key.size(); ++k) {
      size_t n = 0;
      while (i + n < text.size() && k + n < key.size() && text[i + n] == key[k + n]) ++n;
      best = std::max(best, n);
    }
    if (best >= kPart) {
      text.replace(i, best, "[key]");
      i += 5;
    } else {
      ++i;
    }
  }
  return text;
}

std::string ownAnswer(std::string text) {
  if (trimSpace(text).empty()) throw Error("no answer");
  return bridge::plain(text);
}
}  // namespace

std::string famKindVorn(std::string_view kind) {
  std::string k = toLowerASCII(trimSpace(kind));
  for (const char* ok : {"call", "chat", "group", "memory", "proactive"})
    if (k == ok) return k;
  return "chat";
}

std::string famNPCVorn(std::string_view npc) {
  std::string n = toLowerASCII(trimSpace(npc));
  for (const char* ok : {"earl", "chill", "quorl", "pizza"})
    if (n == ok) return n;
  return "";
}

bool famSwearVorn(std::string_view kind, const bridge::Request& req) {
  const std::string s = trimSpace(req.get("swear"));
  return (s == "1" || s == "true") && (kind == "chat" || kind == "call");
}

HubFamilyAnswer famHubAsk(const shell::Config& settings, const bridge::Request& req) {
  shell::Config c = settings;
  if (isGuest(req)) c = hub::identCfg(req.get("as"), req.get("asName"), req.get("asFarm"), settings);
  json history = nullptr;
  for (const auto& f : req.Fields)
    if (f.name == "history") {
      if (history.is_null()) history = json::array();
      history.push_back(f.value);
    }
  const std::string kind = famKindVorn(req.get("kind"));
  json body = {{"question", req.get("question")}, {"context", req.get("context")}, {"persona", req.get("persona")},
               {"memory", req.get("memory")},     {"history", history},             {"kind", kind},
               {"npc", famNPCVorn(req.get("npc"))}, {"swear", famSwearVorn(kind, req)}};
  json r;
  hub::hubDo(c, "POST", "/api/aiFamily", body, &r);
  if (r.is_null()) r = json::object();
  if (!r.is_object()) throw hub::BadReply("bad reply from the server: not an object");
  HubFamilyAnswer a;
  a.answer = hub::jText(r, "answer");
  a.left = hub::jInt(r, "left");
  return a;
}

FamilyPrompt famPrompt(const bridge::Request& req) {
  FamilyPrompt p;
  const std::string kind = famKindVorn(req.get("kind"));
  const std::string persona = clip(trimSpace(req.get("persona")), 1800);
  if (kind == "memory") {
    p.system = persona + "\n\n" + kMemoryTask;
    p.maxTokens = 180;
  } else {
    p.system = persona + (famNPCVorn(req.get("npc")).empty() ? kFamilyCharacter : kFixedCharacter) +
               (famSwearVorn(kind, req) ? kSwearTone : kKindTone) + kReplyRules;
    if (const std::string memory = req.get("memory"); !trimSpace(memory).empty())
      p.system += "\nWhat you remember about the player from earlier chats: " + clip(oneLine(memory), 600);
  }
  if (const std::string context = req.get("context"); !trimSpace(context).empty())
    p.system += "\nGame facts now: " + clip(oneLine(context), 900);
  for (const auto& f : req.Fields) {
    if (f.name != "history") continue;
    std::string_view v = f.value;
    const bool me = v.substr(0, 3) == "me:";
    if (!me && v.substr(0, 3) != "ai:") continue;
    p.turns.push_back({me, clip(trimSpace(v.substr(3)), 300)});
  }
  if (p.turns.size() > kMostTurns) p.turns.erase(p.turns.begin(), p.turns.end() - kMostTurns);
  return p;
}

std::string famOwnAsk(const shell::Config& c, const bridge::Request& req, const bridge::AIBases& bases) {
  const std::string question = trimSpace(req.get("question"));
  if (question.empty() || trimSpace(req.get("persona")).empty()) throw Error("empty question");
  FamilyPrompt p = famPrompt(req);
  {
    auto& b = bridge::busShared();
    std::scoped_lock l(b.mu);
    ++b.aiCount;
  }
  return famProviderAsk(p.system, p.turns, clip(question, 600), p.maxTokens, c, bases);
}

std::string famProviderAsk(const std::string& system, const std::vector<bridge::Turn>& turns, const std::string& question,
                           int maxTokens, const shell::Config& c, const bridge::AIBases& bases) {
  const bool openai = c.AIProvider == "openai";
  json msgs = json::array();
  for (const auto& t : turns) {
    const char* role = t.me ? "user" : "assistant";
    if (msgs.empty() && !t.me && !openai) continue;  // the Messages API wants the player first
    if (!msgs.empty() && msgs.back()["role"] == role)
      msgs.back()["content"] = msgs.back()["content"].get<std::string>() + "\n" + t.text;
    else
      msgs.push_back({{"role", role}, {"content", t.text}});
  }
  if (!msgs.empty() && msgs.back()["role"] == "user")
    msgs.back()["content"] = msgs.back()["content"].get<std::string>() + "\n" + question;
  else
    msgs.push_back({{"role", "user"}, {"content", question}});

  const std::string key = trimSpace(c.AIKey);
  json rep;
  try {
    if (!openai) {
      json body = {{"model", bridge::aiModel(c)}, {"max_tokens", maxTokens}, {"system", system}, {"messages", msgs}};
      bridge::postJSON(bases.claude + "/v1/messages", {{"anthropic-version", "2023-06-01"}, {"x-api-key", key}}, body,
                       rep, key);
    } else {
      msgs.insert(msgs.begin(), json{{"role", "system"}, {"content", system}});
      json body = {{"model", bridge::aiModel(c)}, {"max_tokens", maxTokens}, {"messages", msgs}};
      bridge::postJSON(bases.openai + "/v1/chat/completions", {{"Authorization", "Bearer " + key}}, body, rep, key);
    }
  } catch (const std::exception& e) {
    throw Error(withoutKey(e.what(), key));
  }
  std::string text;
  if (!openai) {
    if (rep.is_object())
      if (auto content = rep.find("content"); content != rep.end() && content->is_array())
        for (const auto& part : *content) {
          if (!part.is_object()) continue;
          auto t = part.find("type"), x = part.find("text");
          if (t != part.end() && *t == "text" && x != part.end() && x->is_string()) text += x->get<std::string>();
        }
    return ownAnswer(text);
  }
  const json* first = nullptr;
  if (rep.is_object())
    if (auto ch = rep.find("choices"); ch != rep.end() && ch->is_array() && !ch->empty()) first = &(*ch)[0];
  if (!first) throw Error("no answer");
  if (first->is_object())
    if (auto m = first->find("message"); m != first->end() && m->is_object())
      if (auto x = m->find("content"); x != m->end() && x->is_string()) text = x->get<std::string>();
  return ownAnswer(text);
}

FamilyAIAnswer askFamilyAI(const shell::Config& c, const bridge::Request& req, const bridge::AIBases& bases) {
  const bool guest = isGuest(req);
  bool hubTaken = false;
  std::string remembered;
  if (hub::hubFeature("ai")) {
    hubTaken = true;
    try {
      HubFamilyAnswer a = famHubAsk(c, req);
      if (!trimSpace(a.answer).empty()) return {a.answer, "hub", a.left};
      remembered = "the server's AI gave no answer";
    } catch (const std::exception& e) {
      remembered = e.what();
    }
  }
  if (guest) throw Error(hubTaken ? remembered : std::string(bridge::kNoHubAI));
  if (c.AIOn && !trimSpace(c.AIKey).empty()) return {famOwnAsk(c, req, bases), "own", -1};
  throw Error(hubTaken ? remembered : "AI is off (no server AI and no own key in Ostrevane Vorn)");
}

FamilyAIAnswer askFamilyAI(const shell::Config& c, const bridge::Request& req) {
  return askFamilyAI(c, req, bridge::aiBases());
}
}  // namespace ov::phone
