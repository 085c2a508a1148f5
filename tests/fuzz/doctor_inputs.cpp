// The mod doctor's readers of outside files: the game log (its counts add up, every
// digest's lines are at most five of its distinct messages, and the log reader's tab of
// the same reading is the log reader's own), a modDesc.xml and a
// careerSavegame.xml (an error leaves the row as it was); the first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "mods/doctor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  if (size == 0) return 0;
  const std::string_view text = fuzz::asText(data + 1, size - 1);
  static const std::map<std::string, std::string> installed = {{"fs25_plow", "FS25_Plow"}};
  switch (data[0] % 3) {
    case 0: {
      mods::mdLogInfo info;
      auto read = mods::mdReadGameLogText(text, info, installed);
      const auto& digests = read.digests;
      // the one reading serves the log reader's tab as a reading of its own would
      fuzz::checkEq(read.tab.toJSON().dump(), mods::lrReadText(text, installed).toJSON().dump(), "both tabs read the same lines");
      int errors = 0, warnings = 0;
      for (const auto& [name, d] : digests) {
        errors += d.errors;
        warnings += d.warnings;
        fuzz::check(name.empty() ? d.warnings == 0 : true, "unnamed warnings are in no digest");
        auto [lines, distinct] = d.top(5);
        fuzz::check(lines.size() <= 5 && int(lines.size()) <= distinct, "at most five lines of the distinct ones");
        fuzz::check(distinct == int(d.order.size()) && d.count.size() == d.order.size(), "one count per message");
      }
      fuzz::check(errors == info.Errors, "every error in one digest");
      fuzz::check(warnings <= info.Warnings, "named warnings are counted");
      fuzz::check(info.GameError == (digests.count("") ? digests.at("").errors : 0), "unnamed errors under \"\"");
      break;
    }
    case 1: {
      mods::mdMod m;
      m.Title = "kept";
      std::string err = mods::mdParseDesc(text, m);
      if (!err.empty()) fuzz::checkEq(m.Title, "kept", "an error changes nothing");
      else fuzz::check(charCount(m.Title) <= 83 && charCount(m.Author) <= 63 && charCount(m.Version) <= 33, "fields are cut");
      (void)m.toJSON().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      break;
    }
    default: {
      auto c = mods::mdParseCareer(text);
      if (c) fuzz::check(charCount(c->first) <= 63, "the career name is cut");
      break;
    }
  }
  return 0;
}
