// The kind "ai": the phone assistant's question answered by the family AI contacts,
// the Hub's AI or the user's own AI key (bridge/ai.h), in that order of rules.
#pragma once
#include <filesystem>
#include "bridge/ai.h"
#include "bridge/bus.h"
#include "shell/config.h"
namespace ov::bridge {

// The kind "ai" with the given bases (serveAI uses the tables).
void serveAIWith(Response& reply, const shell::Config& c, const Request& req, const AIBases& bases);
void serveAI(const std::filesystem::path& V, const std::filesystem::path& G, Response& reply, const shell::Config& c,
             const Request& req);
}  // namespace ov::bridge
