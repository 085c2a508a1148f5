// The truck phone's readers of exchange-folder files on any bytes: the document as
// JSON and its trimming, a picture, the PC media state. Nothing may crash, a document
// answer keeps its tag and is the one that building the whole tree and then cutting it
// gives, and a picture answer fits the pipe.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/files.h"
#include "fuzz_check.h"
#include "games/ats/neighbours.h"
#include "games/ats/phone_files.h"
#include "games/beamng/documents.h"

namespace {
using namespace ov;
using fuzz::check;
namespace fs = std::filesystem;

const fs::path& folder() {
  static const fs::path d = [] {
    auto p = fuzz::scratchPath("ov_fuzz_ats_docs_");
    fs::create_directories(p / "avatars");
    return p;
  }();
  return d;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const fs::path& ex = folder();
  writeFileAtomic(ex / "social.xml", in, fs::perms(0644), false);
  writeFileAtomic(ex / "pcmedia.xml", in, fs::perms(0644), false);
  writeFileAtomic(ex / "avatars" / "a.png", in, fs::perms(0644), false);
  std::string got, want;
  try {
    nlohmann::json d = ats::atsData(ex, "social");
    check(d.is_object() && d.contains("_tag"), "a document answer is an object with its tag");
    d.erase("_mtime");
    got = d.dump();
  } catch (const std::exception& e) {
    got = e.what();
  }
  // The same document built whole and then cut.
  try {
    nlohmann::json w = beamng::xmlToJSON(in);
    ats::atsTrim(w, ats::kDataLimit);
    want = w.dump();
  } catch (const std::exception&) {
    want = "the file is being written - try again";
  }
  check(got == want, "the answer is the whole tree's, cut");
  try {
    nlohmann::json p = ats::atsPic(ex, "avatars/a.png", 64);
    check(p["b64"].get<std::string>().size() <= (ats::kPicLimit + 2) / 3 * 4, "a picture fits the pipe");
  } catch (const std::exception&) {
  }
  nlohmann::json m = ats::atsMedia(ex);
  check(m.size() == 4 && m["playing"].is_boolean(), "the media answer keeps its four keys");
  return 0;
}
