// The POST wrapper of the Savegames, Phone studio and Performance pages (shell's, which
// every desktop page shares) and the record fields of a decoded body.
#pragma once
#include <functional>
#include <string>
#include <nlohmann/json.hpp>
#include "base/http.h"
#include "shell/reply.h"
namespace ov::saves {
using SgOp = shell::PostOp;
using shell::sgJSONHeaders;
using shell::sgPost;

// Record fields of a decoded body: a missing or mistyped member reads as zero.
int64_t sgInt(const nlohmann::json& body, const char* key);
std::string sgText(const nlohmann::json& body, const char* key);
bool sgBool(const nlohmann::json& body, const char* key);
}  // namespace ov::saves
