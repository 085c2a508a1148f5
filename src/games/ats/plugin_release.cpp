#include "games/ats/plugin_release.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "base/http_client.h"
#include "base/json.h"
#include "base/text.h"
#include "games/beamng/updater.h"
#include "hub/hub_request.h"
#include "shell/state.h"
#include "updates/release.h"
namespace ov::ats {
namespace {
constexpr std::string_view kAtsTag = "OV-OSTREVANE-ATS-PLUGIN v1";
constexpr const char* kIncomplete = "the server's plugin info is incomplete";
constexpr const char* kMismatch = "the downloaded plugin doesn't match the server's checksum - not installed";

struct AtsUpd {
  std::mutex mu;
  std::string state = "idle", latest, error;
  int64_t checked = 0;  // Unix seconds of the last answered check
  bool busy = false;
  atsUpdHooks hooks;
};
AtsUpd& upd() {
  static AtsUpd u;
  return u;
}

bool relVersionOK(const std::string& v) {
  static const RE2 re("[0-9]{1,4}(\\.[0-9]{1,4}){1,3}");
  return RE2::FullMatch(v, re);
}
bool relHex64(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}
bool relComplete(const atsRelease& r) {
  return relVersionOK(r.version) && relHex64(r.sha256) && r.size >= 1 && r.size <= kAtsPluginMax;
}

int64_t unixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void relPause(std::chrono::seconds s) {
  auto& f = upd().hooks.sleep;  // set only by tests before a download runs
  if (f) f(s);
  else std::this_thread::sleep_for(s);
}

void dropFile(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);  // gone already is fine
}

// The status of the Hub's answer as the page shows it; "" for 200.
std::string statusText(long status) {
  if (status == 200) return "";
  if (status == 401 || status == 403) return "Ostrevane for ATS is coming soon - it's only open to testers right now";
  if (status == 404) return "the server has no ATS plugin yet";
  return "the server said " + std::to_string(status);
}

// The checks after the Hub answered: the decoded record, its key and its signature.
atsRelease checkAnswer(const http::FetchResult& res, const shell::Config& settings) {
  if (std::string e = statusText(res.status); !e.empty()) throw Error(e);
  std::string err;
  nlohmann::json j = parseJSON(res.body, &err);
  if (j.is_discarded()) throw Error("the server's answer is not JSON: " + err);
  atsRelease r = atsDecodeRelease(j);
  // A broken record is named as such before any key is looked up (no key could sign it).
  if (!relComplete(r)) throw Error(kIncomplete);
  std::optional<std::string> key;
  if (!updates::verifyPinned(atsReleaseMessage(r.version, r.sha256, r.size), r.sig))
    key = updates::hubSigningKey(settings);
  atsCheckRelease(r, key);
  return r;
}
}  // namespace

atsRelease atsDecodeRelease(const nlohmann::json& j) {
  // The program's own record has the same members but the notes, read the same way.
  updates::VornRelease v = updates::decodeVornRelease(j);
  atsRelease r{v.version, v.size, v.sha256, v.url, v.sig, v.keyId, ""};
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (toLowerASCII(it.key()) != "notes" || it->is_null()) continue;
    if (!it->is_string()) throw Error("release info: \"notes\" is not a text");
    r.notes = it->get<std::string>();
    if (it.key() == "notes") break;  // an exact match wins
  }
  return r;
}

std::string atsReleaseMessage(std::string_view version, std::string_view sha256, int64_t size) {
  return updates::signedMessage(kAtsTag, version, sha256, size);
}

void atsCheckRelease(const atsRelease& r, const std::optional<std::string>& key) {
  if (!relComplete(r)) throw Error(kIncomplete);
  const std::string msg = atsReleaseMessage(r.version, r.sha256, r.size);
  if (updates::verifyPinned(msg, r.sig)) return;
  if (key && beamng::verifySig(*key, msg, r.sig)) return;
  throw Error("the plugin's signature does not match - not installed");
}

atsRelease atsFetchRelease(const shell::Config& settings) {
  const std::string hub = hub::hubURL(settings);
  if (hub.empty()) throw Error("no server set");
  atsUpdSet("checking", "");
  http::FetchOptions o;
  o.headers = {{"Accept", "application/json"}};
  if (std::string token = hub::hubToken(settings); !token.empty())
    o.headers.emplace_back("Authorization", "Bearer " + token);
  o.timeout = std::chrono::seconds(30);
  o.maxBody = 1048576;  // a longer record is cut and so does not decode
  o.allowRedirect = [](std::string_view from, std::string_view to) {
    return !(toLowerASCII(from.substr(0, 6)) == "https:" && toLowerASCII(to.substr(0, 6)) != "https:");
  };
  http::FetchResult res;
  try {
    res = http::fetch(hub + "/api/ats/latest", o);
  } catch (const std::exception& e) {
    atsUpdSet("error", e.what());  // no answer: the check time stays
    throw;
  }
  std::string failure;
  atsRelease r;
  try {
    r = checkAnswer(res, settings);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  std::scoped_lock l(upd().mu);
  auto& u = upd();
  u.checked = unixSeconds();
  if (!failure.empty()) {
    u.state = "error";
    u.error = failure;
    throw Error(failure);
  }
  u.state = "idle";
  u.error = "";
  u.latest = r.version;
  return r;
}

fs::path atsUpdateDir() { return shell::configDir() / "atsupdate"; }

fs::path atsDownload(const atsRelease& r, const shell::Config& settings) {
  const std::string url = updates::absURL(hub::hubURL(settings), r.url);
  const fs::path dir = atsUpdateDir();
  std::error_code ec;
  fs::create_directories(dir, ec);  // a failure shows in the steps below
  const fs::path finished = dir / (updates::safeVersion(r.version) + "_" + std::string(kAtsPluginName));
  const fs::path part = dir / (std::string(kAtsPluginName) + ".part");
  const fs::path record = dir / "download.json";
  if (fs::exists(fs::symlink_status(finished, ec))) {
    try {
      atsVerifyFile(finished, r);
      return finished;
    } catch (const Error&) {
      // no longer the release: downloaded again and replaced below
    }
  }
  if (auto info = updates::ReadyInfo::load(record); info && (info->sha256 != r.sha256 || info->size != r.size))
    dropFile(part);  // the partial file belongs to another release
  try {
    updates::writeJSONFile(record, updates::ReadyInfo{r.version, r.sha256, r.size, url}.toJSON());
  } catch (const Error&) {
    // without the record a later run cannot tell whose partial file it is; the digest check still holds
  }
  atsUpdSet("downloading", "");
  std::string failure;
  for (int n = 1; n <= 3; n++) {
    if (n > 1) relPause(std::chrono::seconds(2 * (n - 1) * (n - 1)));
    updates::PartResult got = updates::fetchPart(url, part, r.size, {}, upd().hooks.fetch);
    if (!got) {
      failure = got.errorText();  // a busy server too: its wait is not honoured
      continue;
    }
    if (got.held == r.size) {
      failure.clear();
      break;
    }
    failure = "download stopped at " + std::to_string(got.held) + " of " + std::to_string(r.size) + " bytes";
  }
  if (!failure.empty()) throw Error(failure);  // the partial file stays for the next try
  try {
    atsVerifyFile(part, r);
  } catch (const Error&) {
    dropFile(part);
    throw;
  }
  dropFile(finished);
  fs::rename(part, finished, ec);
  if (ec) throw Error("rename " + part.string() + ": " + ec.message());
  dropFile(record);
  return finished;
}

void atsVerifyFile(const fs::path& path, const atsRelease& r) {
  updates::FileDigest d = updates::fileSHA256(path);
  if (d.bytes != r.size || d.sha256 != toLowerASCII(r.sha256)) throw Error(kMismatch);
  atsIsDLL(path);
}

std::string atsDLLProblem(std::string_view b) {
  constexpr const char* kNotDLL = "not a Windows DLL";
  if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z') return kNotDLL;
  auto u8 = [&](size_t i) { return uint32_t(static_cast<unsigned char>(b[i])); };
  uint64_t e = u8(60) | u8(61) << 8 | u8(62) << 16 | u8(63) << 24;
  if (e == 0 || b.size() < e + 24 || b.substr(e, 4) != std::string_view("PE\0\0", 4)) return kNotDLL;
  if ((u8(e + 4) | u8(e + 5) << 8) != 0x8664) return "not a 64-bit plugin";
  if (((u8(e + 22) | u8(e + 23) << 8) & 0x2000) == 0) return "not a DLL";
  return "";
}

void atsIsDLL(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Error("open " + path.string() + ": " + std::strerror(errno));
  std::string head(4096, '\0');
  size_t got = 0;
  while (got < head.size()) {
    ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  head.resize(got);
  if (std::string p = atsDLLProblem(head); !p.empty()) throw Error(p);
}

nlohmann::json atsUpdState() {
  std::scoped_lock l(upd().mu);
  auto& u = upd();
  return {{"state", u.state}, {"latest", u.latest}, {"error", u.error}, {"checked", u.checked}};
}

void atsUpdSet(const std::string& state, const std::string& error) {
  std::scoped_lock l(upd().mu);
  upd().state = state;
  upd().error = error;
}

std::string atsUpdLatest() {
  std::scoped_lock l(upd().mu);
  return upd().latest;
}

bool atsUpdTakeBusy() {
  std::scoped_lock l(upd().mu);
  if (upd().busy) return false;
  upd().busy = true;
  return true;
}

void atsUpdDropBusy() {
  std::scoped_lock l(upd().mu);
  upd().busy = false;
}

void atsSetUpdHooks(atsUpdHooks h) {
  std::scoped_lock l(upd().mu);
  upd().hooks = std::move(h);
}

void atsResetUpd() {
  std::scoped_lock l(upd().mu);
  auto& u = upd();
  u.state = "idle";
  u.latest = u.error = "";
  u.checked = 0;
  u.busy = false;
}

std::string atsFetchReleaseVersion() { return atsFetchRelease(shell::c0()).version; }
}  // namespace ov::ats
