#include "saves/sg_post.h"

#include "shell/guards.h"
#include "shell/reply.h"
namespace ov::saves {
void sgJSONHeaders(http::Response& res) {
  res.setHeader("Content-Type", "application/json");
  res.setHeader("Cache-Control", "no-store");
}

void sgPost(http::Mux& mux, std::string path, SgOp op) {
  mux.handle(
      std::move(path),
      [op = std::move(op)](const http::Request& req, http::Response& res) {
        sgJSONHeaders(res);
        nlohmann::json out;
        try {
          out = op(req);
        } catch (...) {
          out = shell::sgErr(std::current_exception());
        }
        shell::writeJSON(res, out);
      },
      shell::postRule(http::kDefaultBodyCap));
}

int64_t sgInt(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return 0;
  auto it = body.find(key);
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
