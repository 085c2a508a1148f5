/*
 * Looks up one member at a time and checks the body and the member's JSON type before reading, so
 * a mistyped value raises no type error.
 */
#include "saves/sg_post.h"

namespace ov::saves {
int64_t sgInt(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return 0;
  auto it = body.find(key);
  // Both 3.0 and "3" read as 0.
  return it != body.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}
std::string sgText(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return {};
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}
bool sgBool(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return false;
  auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}
}  // namespace ov::saves
