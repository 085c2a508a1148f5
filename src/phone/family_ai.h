// The AI contacts: family members, friends and four fixed characters the player
// texts or calls on the phone, answered by the Hub's AI or, for the player at this
// PC, by the AI service of the settings with the user's own key.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "bridge/ai.h"
#include "bridge/bus.h"
#include "phone/services.h"
#include "shell/config.h"
namespace ov::phone {
// askFamilyAI with the given service addresses (the start-time tables by default).
FamilyAIAnswer askFamilyAI(const shell::Config& c, const bridge::Request& req, const bridge::AIBases& bases);

struct HubFamilyAnswer {
  std::string answer;
  int64_t left = -1;
};
HubFamilyAnswer famHubAsk(const shell::Config& c, const bridge::Request& req);
std::string famOwnAsk(const shell::Config& c, const bridge::Request& req, const bridge::AIBases& bases);
std::string famProviderAsk(const std::string& system, const std::vector<bridge::Turn>& turns, const std::string& question,
                           int maxTokens, const shell::Config& c, const bridge::AIBases& bases);
std::string famKindVorn(std::string_view kind);
std::string famNPCVorn(std::string_view npc);
bool famSwearVorn(std::string_view kind, const bridge::Request& req);
// The system text and turns of an own-key question (exposed for the tests).
struct FamilyPrompt {
  std::string system;
  std::vector<bridge::Turn> turns;
  int maxTokens = 150;
};
FamilyPrompt famPrompt(const bridge::Request& req);
}  // namespace ov::phone
