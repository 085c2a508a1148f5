// The savegame readers over any bytes: the forgiving XML reader of careerSavegame.xml and
// farms.xml gives a record or ov::Error; the import's unpacking of a shared save either
// refuses it with a page message or writes only plain files inside its folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "saves/share.h"
#include "saves/slots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  namespace fs = std::filesystem;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  try {
    saves::sgCareer c;
    saves::sgXMLDecode(in, c);
    fuzz::check(validUTF8(c.Settings.Name) && validUTF8(c.Settings.MapID), "decoded texts are UTF-8");
  } catch (const Error&) {
  }
  try {
    saves::sgFarms f;
    saves::sgXMLDecode(in, f);
  } catch (const Error&) {
  }
  if (size < 4 || in.substr(0, 2) != "PK") return 0;
  static const fs::path root = fuzz::scratchPath("ov-fuzz-saves-");
  const fs::path zip = root / "in.zip", out = root / "out";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(out);
  {
    std::ofstream o(zip, std::ios::binary | std::ios::trunc);
    o.write(in.data(), std::streamsize(size));
  }
  try {
    saves::sgUnzipTo(zip, out);
  } catch (const Error&) {
  }
  for (auto it = fs::recursive_directory_iterator(out, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    auto t = it->symlink_status().type();
    fuzz::check(t == fs::file_type::regular || t == fs::file_type::directory, "only plain files and folders unpack");
    fuzz::check(it->path().lexically_relative(out).string().rfind("..", 0) != 0, "everything stays inside");
  }
  fs::remove_all(root, ec);
  return 0;
}
