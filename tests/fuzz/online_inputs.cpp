// Online play's readers of outside files over any bytes: the mod's join answer, the two
// slot records and a career's map id. Whatever they read, the records write back as
// JSON that reads the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "world/online/join.h"
#include "world/online/save_slots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  using namespace ov::world;
  const std::string_view text = fuzz::asText(data, size);
  if (auto s = parseJoinState(text)) (void)(s->ack == "x");
  (void)careerMapOf(text);
  (void)wsIsWorldMap(text.substr(0, 300));
  const wsPending w = wsParse(text);
  nlohmann::json back = {{"at", w.at}, {"empties", w.empties ? nlohmann::json(*w.empties) : nlohmann::json(nullptr)},
                         {"slot", w.slot}};
  const wsPending again = wsParse(back.dump());
  fuzz::check(again.at == w.at && again.slot == w.slot && again.empties == w.empties, "world_save.json round trip");
  const olPending o = olParse(text);
  for (const auto& [k, n] : o.slots) (void)(k.size() + n);
  return 0;
}
