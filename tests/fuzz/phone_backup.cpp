// Any bytes as a phone backup in the backups folder: listing shows it or not without
// throwing, and putting it back either fails with a clear error or writes only plain
// files the backup names, inside the phone folder, each holding exactly its entry's
// bytes; nothing is written beside the two folders and no temporary file stays.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/error.h"
#include "base/files.h"
#include "base/zip.h"
#include "fuzz_check.h"
#include "phone/phone_backup.h"

namespace fs = std::filesystem;

namespace {
const fs::path& root() {
  static const fs::path r = ov::fuzz::scratchPath("ov-fuzz-pbackup-");
  return r;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ov;
  const fs::path& root = ::root();
  const fs::path phone = root / "phone", backups = root / "backups";
  const std::string name = "OV_phone_backup_2026-01-01_000000.zip";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(backups);
  {
    std::ofstream out(backups / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }

  const auto list = phone::pbList(backups);
  fuzz::check(list.size() == 1 && list[0].file == name && list[0].size == size, "the backup is listed with its size");

  size_t put = 0;
  try {
    put = phone::pbRestore(phone, backups, name, std::chrono::system_clock::from_time_t(1767225600)).files;
    fuzz::check(put > 0, "a restore that succeeds puts files back");
  } catch (const BadErr&) {
  }

  for (const auto& e : fs::directory_iterator(root))
    fuzz::check(e.path() == phone || e.path() == backups, "nothing beside the two folders");
  for (const auto& e : fs::directory_iterator(backups))
    fuzz::check(e.path().filename() == name, "an empty phone folder takes no safety backup");
  if (!fs::exists(phone)) {
    fuzz::check(put == 0, "files put back are there");
    return 0;
  }
  ov::zip::Reader r(backups / name);  // it was read once, so it opens again
  size_t files = 0;
  for (auto it = fs::recursive_directory_iterator(phone); it != fs::recursive_directory_iterator(); ++it) {
    const auto st = it->symlink_status();
    if (st.type() == fs::file_type::directory) continue;
    fuzz::check(st.type() == fs::file_type::regular, "only plain files are put back");
    const std::string rel = fs::relative(it->path(), phone).generic_string();
    fuzz::check(phone::pbAllowed(rel, true), "only names a backup may hold");
    const ov::zip::Entry* e = nullptr;  // the first entry of that name a restore may take
    for (const auto& z : r.entries())
      if (!e && z.name == rel && !z.dir && !z.link && !z.encrypted && !z.backslash && z.safe && z.size <= phone::kPbFileMax)
        e = &z;
    fuzz::check(e != nullptr, "a file put back is an entry of the backup");
    fuzz::checkEq(readFile(it->path()).value_or("?"), r.read(*e, phone::kPbFileMax), "a file holds its entry's bytes");
    files++;
  }
  fuzz::check(files == put, "the count is the files put back");
  return 0;
}
