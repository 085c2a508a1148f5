// The Marketplace: listings with their conversations, the host's deals and escrow,
// and the kinds that post, update, report and talk about listings.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "base/json.h"
#include "bridge/bus.h"
#include "hub/social_records.h"
namespace ov::phone::commerce {
// The item details of a listing or deal (their keys sit in the record itself).
struct MkSpec {
  std::string kind, fill, sub, ref;
  double amount = 0, wear = 0;
  int64_t count = 0, age = 0;
  std::map<std::string, int64_t> configs;
};
MkSpec mkSpecOf(const json& record);
std::vector<bridge::Field> mkSpecFields(const std::string& prefix, bool showRef, const MkSpec& spec);
// The listing list with "n" and the conversation list with "tn"; nowMs counts the
// auctions' time left.
std::vector<bridge::Field> marketFields(const json& listings, const json& threads, const hub::Picker& picker,
                                        int64_t nowMs);
// The deal list with "dn".
std::vector<bridge::Field> dealFields(const json& deals);
std::vector<bridge::Field> mkDealFields(const std::string& prefix, const json& deal);
// The escrow answer's three sets with "en".
std::vector<bridge::Field> escrowFields(const json& answer);
}  // namespace ov::phone::commerce
