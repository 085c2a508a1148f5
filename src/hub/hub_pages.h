// Small Hub services for the mod: opening a page of the Hub's mod section, the
// supporter credits, and the open moderation flags of the moderation view.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "base/xml.h"
#include "shell/config.h"
namespace ov::hub {

// One open moderation flag as the moderation view shows it.
struct XFlag {
  std::string id;
  int64_t time = 0, ago = 0;
  std::string player, name, where, target, text;
  std::vector<std::string> hits;  // at most kFlagHits
  int64_t level = 0;
  std::string source, autoRule;
  int64_t strikes = 0, flags = 0, muteUntil = 0, muteMins = 0;
  bool banned = false;
};
inline constexpr size_t kFlagHits = 8;
XmlElem flagElem(const XFlag& f);

// The open flags with their minutes counted from nowMs; empty on any failure.
std::vector<XFlag> modFlags(const shell::Config& c);
std::vector<XFlag> modFlagsAt(const shell::Config& c, int64_t nowMs);

// A supporter's name as the credits show it: control characters, DEL and U+FFFD
// removed, runs of white space made one blank, trimmed, at most 40 characters.
std::string supCreditText(std::string_view s);
inline constexpr size_t kMaxCredits = 500;
}  // namespace ov::hub
