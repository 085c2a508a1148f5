/*
 * Puts the answer to one phone question into the reply, together with the number of questions left
 * when one is known. Family mode asks the family contacts. Otherwise a caller without a host key
 * gets the Hub's AI, and a host gets the Hub only when its own AI is off or has no key. A failure
 * leaves an empty "answer" in the reply before the exception goes on.
 */
#include "services/ai_answers.h"

#include "base/error.h"
#include "base/text.h"
#include "hub/hub_ai_weather.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "phone/family_ai.h"
#include "shell/state.h"

namespace ov::bridge {
void serveAIWith(Response& reply, const shell::Config& c, const Request& req, const AIBases& bases) {
  if (req.get("mode") == "family") {
    phone::FamilyAIAnswer a;
    try {
      a = phone::askFamilyAI(c, req, bases);
    } catch (...) {
      reply.add("answer", "");
      throw;
    }
    if (!a.via.empty()) reply.add("via", a.via);
    reply.add("answer", a.answer);
    if (a.left >= 0) reply.add("left", a.left);
    shell::logLine("AI answered a question from the phone");
    return;
  }
  std::string answer;
  // -1 means no count: asking with the user's own key leaves it so, and "left" is then not added.
  int64_t left = -1;
  try {
    if (!hub::isHostKey(req.get("as"))) {
      if (!hub::hubFeature("ai")) throw Error(std::string(kNoHubAI));
      auto a = hub::askHubAILeft(c, req);
      answer = a.answer;
      left = a.left;
    } else if ((!c.AIOn || trimSpace(c.AIKey).empty()) && hub::hubFeature("ai")) {
      auto a = hub::askHubAILeft(c, req);
      answer = a.answer;
      left = a.left;
    } else {
      answer = askAI(c, req, bases);
    }
  } catch (...) {
    reply.add("answer", "");
    throw;
  }
  reply.add("answer", answer);
  if (left >= 0) reply.add("left", left);
  shell::logLine("AI answered a question from the phone");
}

void serveAI(const fs::path&, const fs::path&, Response& reply, const shell::Config& c, const Request& req) {
  serveAIWith(reply, c, req, aiBases());
}
}  // namespace ov::bridge
