// The exporter mod's request files: any bytes are skipped, refused with one of the
// companion's messages, or accepted for a savegame folder directly in the profile.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_check.h"
#include "saves/export/companion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov::saves;
  static const std::filesystem::path user = [] {
    auto p = ov::fuzz::scratchPath("fuzz_export_request_") / "FarmingSimulator2025";
    std::filesystem::create_directories(p / "savegame1");
    return absClean(p);
  }();
  meRequest r = checkRequest(ov::fuzz::asText(data, size), "req1", user, size % 2 == 0);
  if (r.kind == meRequest::refuse) {
    ov::fuzz::check(r.message == kInvalidRequest ||
                        r.message == "Export request must select a savegame in this FS25 profile." ||
                        r.message.starts_with("Ostrevane Vorn couldn't find"),
                    "one of the request messages");
  } else if (r.kind == meRequest::accept) {
    ov::fuzz::check(r.save.parent_path() == user, "the save lies directly in the profile");
    ov::fuzz::check(r.save.filename().string().starts_with("savegame"), "a savegame folder");
    ov::fuzz::check(!r.title.empty(), "a title");
  }
  return 0;
}
