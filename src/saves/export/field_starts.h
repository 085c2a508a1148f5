// The start state of each drawn field, appended to a copy of the base map's fields file
// so a new career on the exported map begins with those fields ready.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>
#include "saves/export/fields.h"
namespace ov::saves {
// base: the base map's fields file, or empty. Entries get the ids firstId, firstId+1, …
// Throws ov::Error (a read or the write failing).
void writeFieldStarts(const std::filesystem::path& base, const std::filesystem::path& out,
                      const std::vector<meField>& fields, int64_t firstId);
}  // namespace ov::saves
