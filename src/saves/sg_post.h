// The wrapper of every state-changing route of the Savegames, Phone studio and
// Performance pages: POST from our own page only (else 403 "no", the operation is not
// called), JSON replies that are never cached.
#pragma once
#include <functional>
#include <string>
#include <nlohmann/json.hpp>
#include "base/http.h"
namespace ov::saves {
using SgOp = std::function<nlohmann::json(const http::Request&)>;
// Registers path with the rule judged from the head; the body (up to 64 KiB on the wire,
// of which sgBody decodes the first 16 KiB) is read only once that rule passed.
void sgPost(http::Mux& mux, std::string path, SgOp op);
// The reply headers of the JSON routes: application/json, no-store.
void sgJSONHeaders(http::Response& res);

// Record fields of a decoded body: a missing or mistyped member reads as zero.
int64_t sgInt(const nlohmann::json& body, const char* key);
std::string sgText(const nlohmann::json& body, const char* key);
bool sgBool(const nlohmann::json& body, const char* key);
}  // namespace ov::saves
