// The dating chat on any typed text: moderation either refuses with no text or keeps
// the text's length, masking only letters; the intent is one the engine knows; the
// local reply runs on any text and counts once; a line without placeholders fills to itself.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_check.h"
#include "games/ats/apps/bramb.h"

namespace {
using namespace ov;
using fuzz::check;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  auto v = ats::atsBrambModerate(in);
  if (!v.allowed) {
    check(v.text.empty(), "a refused text keeps nothing");
  } else {
    check(v.text.size() == in.size(), "masking keeps the length");
    for (size_t i = 0; i < in.size(); i++)
      if (v.text[i] != in[i]) check(v.text[i] == '*', "masking only writes stars");
  }
  static const std::set<std::string> intents = {"bye",  "date", "hru",  "wyd",   "about", "weekend",    "hobby",
                                                "job",  "age",  "town", "pets",  "farm",  "food",       "music",
                                                "joke", "compliment", "lol", "thanks", "back", "greet", "q", "other"};
  std::string prep = ats::atsBrambLowerPad(in);
  check(prep.size() == in.size() + 2, "preparing keeps one byte per byte and two blanks");
  check(intents.count(ats::atsBrambIntent(prep)) == 1, "the intent is a known one");
  ats::atsBrambMatch m;
  m.name = ats::atsBrambLoad().profiles.empty() ? "x" : ats::atsBrambLoad().profiles[0].name;
  m.said = int64_t(size % 12);
  ats::atsBrambMe me;
  me.name = in.substr(0, 30);
  std::scoped_lock l(ats::atsBrambMu());
  auto [reply, action] = ats::atsBrambLocal(m, v.text, v.flagged, me);
  check(action.empty() || action == "unmatch", "the action is unmatch or none");
  check(m.said == int64_t(size % 12) + 1, "a reply counts once");
  std::string filled = ats::atsBrambFill(in, m, me);
  if (in.find('{') == std::string::npos) check(filled == in, "a line without placeholders stays as it is");
  return 0;
}
