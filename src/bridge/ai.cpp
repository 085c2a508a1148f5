/*
 * Answers one chat question by asking Claude or OpenAI over HTTP. askAI checks the settings and
 * the question, collects the latest turns, builds the system prompt and hands them to askClaude or
 * askOpenAI. These two differ in how they shape the messages and unpack the reply; both send
 * through postJSON, which first decides whether the address may receive the key, and both return
 * the text through plain. Failures travel up as exceptions.
 */
#include "bridge/ai.h"
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/http_client.h"
#include "base/text.h"
#include "bridge/bus_state.h"
#include "shell/state.h"
#include "shell/tables.h"
namespace ov::bridge {
using nlohmann::json;
namespace {

constexpr size_t kReplyCap = 4 * 1024 * 1024;

// askAI appends the clipped game context straight to this text, so the facts heading must stay its
// last line.
const char* const kFarmPrompt =
    "You are OV AI, the assistant app on a phone inside the video game Farming Simulator 25 (the Ostrevane mod).\n"
    "The player is chatting with you from inside the game: be friendly, casual and helpful, like a farmer buddy who "
    "knows the game well.\n"
    "Keep answers short: 1-4 sentences, under 80 words, plain text only (no markdown, no lists, no emoji).\n"
    "Use the live game facts below when they matter; they are the truth about the player's farm right now. Don't "
    "invent game numbers that were not given.\n"
    "General questions (real world, jokes, advice) may be answered briefly.\n"
    "\n"
    "Game facts right now:\n";

const char* const kBeamPrompt =
    "You are OV AI, the assistant app on OV Phone inside the video game BeamNG.drive (a driving and crash physics "
    "game).\n"
    "The player is chatting with you from inside the game: be friendly, casual and helpful, like a car buddy who knows "
    "the game well.\n"
    "Keep answers short: 1-4 sentences, under 80 words, plain text only (no markdown, no lists, no emoji).\n"
    "Use the live game facts below when they matter (map, vehicle, speed, damage). Don't invent numbers that were not "
    "given.\n"
    "Never encourage reckless driving in real life; general questions may be answered briefly.\n"
    "\n"
    "Game facts right now:\n";

bool loopbackHost(std::string_view host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// https anywhere, plain http only to this machine.
bool keySafe(const std::string& address) {
  std::string lower = toLowerASCII(address);
  if (lower.rfind("https://", 0) == 0) return true;
  if (lower.rfind("http://", 0) != 0) return false;
  std::string_view rest = std::string_view(lower).substr(7);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // In "localhost:1@other" the cut at ":" would yield "localhost", while the connection goes to
  // "other".
  if (auto at = rest.rfind('@'); at != std::string_view::npos) return false;  // no user part
  std::string_view host = rest;
  if (!host.empty() && host.front() == '[') {
    // Without a closing "]" find returns npos, npos + 1 wraps to 0, and the empty host is refused.
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return loopbackHost(host);
}

std::string scrubbed(std::string text, std::string_view secret) {
  // An empty string is found at position 0 of any text, so the loop below would never end.
  if (secret.empty()) return text;
  for (size_t at; (at = text.find(secret)) != std::string::npos;) text.replace(at, secret.size(), "[key]");
  return text;
}
}  // namespace

AIBases aiBases() { return {shell::claudeBase(), shell::openaiBase()}; }

// result is written only after a 200 whose body parses; other outcomes throw. scrub is cut out of
// errors raised by the request, the decoding and the service, since their text may quote it.
void postJSON(const std::string& address, const std::map<std::string, std::string>& headers, const json& body,
              json& result, std::string_view scrub) {
  if (!keySafe(address)) throw Error("refusing to send the key to " + oneLine(address) + " (not https)");
  http::FetchOptions o;
  o.method = "POST";
  // By default dump throws on text that is not valid UTF-8; replace puts U+FFFD there, so one bad
  // byte in a question does not lose the request.
  o.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  o.timeout = std::chrono::seconds(60);
  o.maxRedirects = 0;  // the key header goes to the configured address only
  o.maxBody = kReplyCap;
  o.failOverMax = false;  // the rest is not read; a cut reply fails to decode
  o.headers.emplace_back("Content-Type", "application/json");
  for (const auto& [k, v] : headers) o.headers.emplace_back(k, v);
  http::FetchResult r;
  try {
    r = http::fetch(address, o);
  } catch (const std::exception& e) {
    throw Error(scrubbed(e.what(), scrub));
  }
  if (r.status == 200) {
    try {
      result = json::parse(r.body);
    } catch (const json::exception& e) {
      throw Error(scrubbed(e.what(), scrub));
    }
    return;
  }
  std::string msg;
  try {
    json e = json::parse(r.body);
    if (e.is_object() && e.contains("error") && e["error"].is_object() && e["error"].contains("message") &&
        e["error"]["message"].is_string())
      msg = e["error"]["message"].get<std::string>();
  } catch (const json::exception&) {
    // not the error shape: the status alone
  }
  msg = oneLine(scrubbed(msg, scrub));
  if (msg.empty()) throw Error("HTTP " + std::to_string(r.status));
  throw Error("HTTP " + std::to_string(r.status) + ": " + msg);
}

std::string aiModel(const shell::Config& c) {
  std::string m = trimSpace(c.AIModel);
  if (!m.empty()) return m;
  // A provider other than "openai" gets the Claude default, the same split as at the end of askAI;
  // if the two disagreed, a service would be sent the other one's model name.
  return c.AIProvider == "openai" ? "gpt-4o-mini" : "claude-haiku-4-5-20251001";
}

// Markdown marks are dropped wherever they stand ("a_b" becomes "ab"), and typographic quotes,
// dashes and dots become ASCII. Other bytes are copied one at a time, so the remaining UTF-8
// characters reach oneLine intact.
std::string plain(std::string_view in) {
  std::string s;
  s.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    const char ch = in[i];
    if (ch == '*' || ch == '_' || ch == '`' || ch == '#' || ch == '>') {
      ++i;
      continue;
    }
    auto starts = [&](std::string_view w) { return in.substr(i, w.size()) == w; };
    struct Map {
      std::string_view from, to;
    } static const maps[] = {{"\u2018", "'"}, {"\u2019", "'"}, {"\u201C", "\""}, {"\u201D", "\""},
                             {"\u2014", " - "}, {"\u2013", "-"}, {"\u2026", "..."}};
    bool done = false;
    for (const auto& m : maps)
      if (starts(m.from)) {
        s += m.to;
        i += m.from.size();
        done = true;
        break;
      }
    if (done) continue;
    s += ch;
    ++i;
  }
  return oneLine(s);
}

// Sends the prompt in its own system field and makes the roles alternate by joining neighbours of
// the same side with a newline. From ai "Hi", me "a", me "b" and the question "c", the leading
// "Hi" is dropped and one user message holds a, b and c on three lines.
std::string askClaude(const std::string& base, const std::string& system, const std::vector<Turn>& turns,
                      const std::string& question, const shell::Config& c) {
  json msgs = json::array();
  for (const auto& t : turns) {
    const char* role = t.me ? "user" : "assistant";
    if (msgs.empty() && !t.me) continue;  // the list always starts with the player
    if (!msgs.empty() && msgs.back()["role"] == role) {
      msgs.back()["content"] = msgs.back()["content"].get<std::string>() + "\n" + t.text;
    } else {
      msgs.push_back({{"role", role}, {"content", t.text}});
    }
  }
  if (!msgs.empty() && msgs.back()["role"] == "user") {
    msgs.back()["content"] = msgs.back()["content"].get<std::string>() + "\n" + question;
  } else {
    msgs.push_back({{"role", "user"}, {"content", question}});
  }
  const std::string key = trimSpace(c.AIKey);
  json body = {{"model", aiModel(c)}, {"max_tokens", 350}, {"system", system}, {"messages", msgs}};
  json rep;
  postJSON(base + "/v1/messages", {{"anthropic-version", "2023-06-01"}, {"x-api-key", key}}, body, rep, key);
  std::string text;
  // The reply's content is a list of typed parts; the text ones are joined. A reply without them
  // gives an empty answer and no error.
  if (rep.is_object() && rep.contains("content") && rep["content"].is_array())
    for (const auto& part : rep["content"]) {
      if (!part.is_object()) continue;
      auto t = part.find("type");
      auto x = part.find("text");
      if (t != part.end() && t->is_string() && *t == "text" && x != part.end() && x->is_string())
        text += x->get<std::string>();
    }
  return plain(text);
}

std::string askOpenAI(const std::string& base, const std::string& system, const std::vector<Turn>& turns,
                      const std::string& question, const shell::Config& c) {
  json msgs = json::array();
  msgs.push_back({{"role", "system"}, {"content", system}});
  // The system prompt travels as the first message here, and turns go out one by one, with no
  // merging and no rule on who starts.
  for (const auto& t : turns) msgs.push_back({{"role", t.me ? "user" : "assistant"}, {"content", t.text}});
  msgs.push_back({{"role", "user"}, {"content", question}});
  const std::string key = trimSpace(c.AIKey);
  json body = {{"model", aiModel(c)}, {"max_tokens", 350}, {"messages", msgs}};
  json rep;
  postJSON(base + "/v1/chat/completions", {{"Authorization", "Bearer " + key}}, body, rep, key);
  if (!rep.is_object() || !rep.contains("choices") || !rep["choices"].is_array())
    throw Error("the AI reply has no choices");
  // Must come before the index: [0] on an empty non-const json array adds a null element, and the
  // call would end in an empty answer instead of this error.
  if (rep["choices"].empty()) throw Error("no answer");
  const json& first = rep["choices"][0];
  std::string content;
  if (first.is_object() && first.contains("message") && first["message"].is_object()) {
    auto it = first["message"].find("content");
    if (it != first["message"].end() && it->is_string()) content = it->get<std::string>();
  }
  return plain(content);
}

std::string askAI(const shell::Config& c, const Request& req, const AIBases& bases) {
  if (!c.AIOn || trimSpace(c.AIKey).empty()) throw Error(std::string(kAIOff));
  const std::string question = trimSpace(req.get("question"));
  if (question.empty()) throw Error("empty question");
  std::vector<Turn> turns;
  // Turns keep the order of the request's fields. "me: hi" becomes the player's "hi"; a value with
  // neither prefix is skipped, and substr on one shorter than three characters does not throw.
  for (const auto& f : req.Fields) {
    if (f.name != "history") continue;
    std::string_view v = f.value;
    if (v.substr(0, 3) == "me:") turns.push_back({true, trimSpace(v.substr(3))});
    else if (v.substr(0, 3) == "ai:") turns.push_back({false, trimSpace(v.substr(3))});
  }
  if (turns.size() > 10) turns.erase(turns.begin(), turns.end() - 10);
  std::string system = std::string(req.get("game") == "beamng" ? kBeamPrompt : kFarmPrompt) + clip(req.get("context"), 3000);
  const std::string persona = trimSpace(req.get("persona"));
  // A persona replaces the whole prompt, so the game context is not sent with it. The closing
  // rules are added after the clip, so a long persona cannot push them out.
  if (!persona.empty())
    system = clip(persona, 2500) + "\nStay in character. Plain text only, no markdown. Never produce sexual or explicit content.";
  {
    // The braces free the lock before the network call, whose timeout is 60 seconds. The count
    // covers requests that passed the checks above, whether or not they succeed.
    auto& b = busShared();
    std::scoped_lock l(b.mu);
    ++b.aiCount;
  }
  if (c.AIProvider == "openai") return askOpenAI(bases.openai, system, turns, question, c);
  return askClaude(bases.claude, system, turns, question, c);
}
}  // namespace ov::bridge
