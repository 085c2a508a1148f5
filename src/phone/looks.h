// Mutes, the badge style, group moderation, saved outfits, supporter looks and the
// friends online now: the kinds of the second phone handler, and the documents
// style.xml, outfits.xml, support.xml and online.xml they write.
#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include "base/xml.h"
#include "hub/social_records.h"
namespace ov::phone {
// The documents from the Hub's records; they throw hub::BadReply for a value of the wrong type.
XmlElem styleDoc(const nlohmann::json& style);
XmlElem outfitsDoc(const nlohmann::json& answer);
XmlElem supportDoc(const nlohmann::json& looks, int64_t nowSecs);
XmlElem onlineDoc(const nlohmann::json& answer, const hub::Picker& pk);
// The clock of the mute minutes and the free looks (Unix milliseconds); tests set their own.
void setLooksClock(std::function<int64_t()> nowMs);
}  // namespace ov::phone
