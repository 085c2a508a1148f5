// One public World server of the Hub's directory, looked up for the game mod by its
// 12-character code or by the name of the server the player is on.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bus.h"

namespace ov::pad {
// Valid UTF-8 of at most 128 characters without control characters (U+0000–U+001F,
// U+007F–U+009F).
bool qrDisplayText(std::string_view text);
// The one listing of the directory's answer that matches the (lower-case) code or, when
// the code is empty, the name: the six reply fields. Throws the lookup's error texts.
std::vector<bridge::Field> qrPickServer(std::string_view body, const std::string& code, const std::string& name);
}  // namespace ov::pad
