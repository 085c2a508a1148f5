// The delivery text of one delivery and the delivery drafts that the truck phone offers
// to post: drafts.json with its in-memory list under atsDraftsMu.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <nlohmann/json.hpp>
#include "games/ats/session.h"
#include <utility>
namespace ov::ats {
inline constexpr size_t kDraftsKept = 10;
inline constexpr int64_t kDraftLife = 259200;  // seconds
inline constexpr size_t kDraftText = 500, kPostText = 2000;  // characters

// "Hauled 18 t of frozen LPG, Reno to Las Vegas, 440 mi, $12,346"; data is an object.
std::string atsDeliveryText(const std::string& game, const nlohmann::json& data, const std::optional<atsJob>& job);

struct atsDraft {
  std::string id, text;
  int64_t time = 0;
  std::string kind, game, posted;
  nlohmann::ordered_json toJSON() const;  // the file's key order
  nlohmann::ordered_json toReply() const;  // the same order for the phone
};
atsDraft atsAddDraft(const std::string& game, const std::string& kind, const std::string& text, int64_t now);
// Puts a draft back at the front, unchanged.
void atsPutBack(const atsDraft& d);
std::vector<atsDraft> atsDrafts(int64_t now);  // tidied copy, newest first
// Forgets the list so the next use reads drafts.json again (tests).
void atsDraftsResetForTest();

// Runs a farm-game phone kind for the truck game (tests replace it); atsRunPhone when empty.
extern std::function<nlohmann::json(const std::string& kind, const nlohmann::json& args)> atsLogbookPhone;
nlohmann::json atsLogbookRunPhone(const std::string& kind, const nlohmann::json& args);  // throws

// The drafts as the phone and the truck-game page list them; taking one off the list
// (false when it is not there); posting one (throws with the phone's text).
nlohmann::json atsDraftList();
std::pair<nlohmann::json, bool> atsTakeDraft(const std::string& id);
std::string atsDraftPost(const std::string& id, const std::string& text, const std::string& audience);  // throws
}  // namespace ov::ats
