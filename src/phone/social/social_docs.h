// The social apps' documents made from the Hub's answers, apart from the calls that
// fetch them (tested and fuzzed alone). Each throws hub::BadReply for a value of the
// wrong type; pictures come through the Picker (nothing is fetched when it is off).
#pragma once
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <nlohmann/json.hpp>
#include "base/xml.h"
#include "hub/social_records.h"
namespace ov::phone::social {
XmlElem pageDoc(const nlohmann::json& r, const hub::Picker& pk);                 // page.xml
XmlElem groupDoc(const nlohmann::json& r, const hub::Picker& pk);                // group.xml
XmlElem listDoc(const nlohmann::json& r, bool pages, std::string_view scope,     // pages.xml, groups.xml
                const hub::Picker& pk);
XmlElem s6Doc(const nlohmann::json& r, const hub::Picker& pk);                   // s6.xml
// hedgetalk.xml. For the host (pk.on) every snap and story picture is asked of fetch
// (a throw leaves it out) and the names of the files it gave are added to keep.
using HtFetch = std::function<std::string(const std::string& id)>;
XmlElem htSyncDoc(const nlohmann::json& r, const hub::Picker& pk, const HtFetch& fetch, std::set<std::string>& keep);
XmlElem htPeopleDoc(const nlohmann::json& r, const hub::Picker& pk);             // htpeople.xml
XmlElem htSpotDoc(const nlohmann::json& r, const hub::Picker& pk);               // htspot.xml
}  // namespace ov::phone::social
