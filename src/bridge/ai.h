// The phone assistant's questions: routed to the AI contacts, the Hub's AI or one
// of two outside AI services with the user's own key; the shared JSON POST and
// the cleaning of an answer to one plain line.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::bridge {

inline constexpr std::string_view kAIOff = "AI is off in Ostrevane Vorn (add your API key in Settings)";
inline constexpr std::string_view kNoHubAI = "the server has no AI switched on";

struct Turn {
  bool me = false;
  std::string text;
};

// Base addresses of the two services (the start-time tables by default).
struct AIBases {
  std::string claude, openai;
};
AIBases aiBases();

// POST of the JSON body with the program's User-Agent and the extra headers, on a
// client of its own (60 s, no redirect followed, at most 4 MiB of reply read).
// The key-bearing headers go only to https or to this machine: any other address
// is refused before connecting. Status 200 decodes into result; another status
// throws "HTTP %d: %s" with the reply's error message, or "HTTP %d". Any secret
// given in `scrub` is cut out of every error text.
void postJSON(const std::string& address, const std::map<std::string, std::string>& headers, const nlohmann::json& body,
              nlohmann::json& result, std::string_view scrub = {});
std::string aiModel(const shell::Config& c);
// One plain line: markdown markers gone, curly quotes and dashes made plain.
std::string plain(std::string_view text);

std::string askClaude(const std::string& base, const std::string& system, const std::vector<Turn>& turns,
                      const std::string& question, const shell::Config& c);
std::string askOpenAI(const std::string& base, const std::string& system, const std::vector<Turn>& turns,
                      const std::string& question, const shell::Config& c);
// The own-key path: prompt, history, context, persona; raises the question count.
std::string askAI(const shell::Config& c, const Request& req, const AIBases& bases = aiBases());
}  // namespace ov::bridge
