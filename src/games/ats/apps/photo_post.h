// Photo and text posts from the truck phone to the Hub's two social apps (kind "folv"
// takes text, pictures and polls; "crof" needs a picture), with the hashtag word used
// in captions and board tags.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
namespace ov::ats {
// The hashtag word of a text: lower case a-z, 0-9 and "_", "" when under 2 characters,
// cut to 30 characters.
std::string atsXTagWord(std::string_view text);
// "atsPhotoPost": {"post": id}; throws the phone's text.
nlohmann::json atsXPhotoPost(const std::vector<bridge::Field>& fields);
}  // namespace ov::ats
