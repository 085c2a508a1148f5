/*
 * A background loop asks the Hub for a list of gifts and brings them into the mods folder. Each
 * pass hands its records to giftInstall, which checks the record, picks a name, lets giftFetch
 * fill a part file, verifies the bytes and moves them into place. The type of a failure decides
 * what follows: GiftFinal is reported at once, while other exceptions are counted per gift id and
 * tried again on later passes. Try counts and notices live in memory behind one mutex, which is
 * not held during downloads or Hub calls.
 */
#include "phone/commerce/gifts.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include "base/files.h"
#include "base/http.h"
#include "base/http_client.h"
#include "base/text.h"
#include "base/zip.h"
#include "bridge/game_watch.h"
#include "hub/hub_request.h"
#include "phone/commerce/commerce_read.h"
#include "phone/services.h"
#include "platform/platform.h"
#include "shell/state.h"
#include "updates/download.h"
#include "updates/mods_folder.h"
namespace ov::phone {
namespace commerce {
std::function<void(const std::string&, const std::string&)> giftNotifyOS = [](const std::string& caption,
                                                                                const std::string& text) {
  platform::inform(caption, text);
};

namespace {
constexpr int64_t kGiftMaxSize = 1074790400;  // 1025 MiB
constexpr size_t kGiftsPerPass = 5, kGiftNoticesKept = 10;
constexpr int kGiftPassingTries = 6;

// Guards both giftTries and giftNotices. They are written by the installer's thread and read or
// marked by the page's routes, so take this lock before touching either.
std::mutex& giftMu() {
  static std::mutex m;
  return m;
}
// Passing failures by gift id. An entry goes away once an outcome is recorded, and a restart of
// the program begins again from zero.
std::map<std::string, int>& giftTries() {
  static std::map<std::string, int> m;
  return m;
}
std::vector<GiftNotice>& giftNotices() {
  static std::vector<GiftNotice> v;
  return v;
}

// The id becomes part of a request path and of the part file's name, so holding it to ten
// lowercase hex digits keeps slashes and dots out of both.
bool isGiftID(std::string_view s) {
  if (s.size() != 10) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
bool isSha256Hex(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
std::string sysMessage(int err) { return std::strerror(err); }

// A gift download's part file, closed on every way out.
struct GiftPart {
  // -1 means nothing is open. Code that closes the descriptor by hand must put -1 back, or the
  // destructor would close it a second time.
  int fd = -1;
  ~GiftPart() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

// The values are matched to GiftSend's fields by position, so a change of field order in the
// struct has to be made here too.
GiftSend giftSendOf(const json& r) {
  return GiftSend{jText(r, "id"), jText(r, "title"), jText(r, "file"), jInt(r, "size"), jText(r, "sha256")};
}

nlohmann::ordered_json giftNoticeJSON(const GiftNotice& n) {
  nlohmann::ordered_json j = {{"id", n.id}, {"title", n.title}, {"file", n.file}, {"ok", n.ok}};
  if (!n.err.empty()) j["err"] = n.err;
  j["running"] = n.running;
  j["at"] = n.at;
  j["seen"] = n.seen;
  return j;
}

// "Barn.zip" gives "Barn.zip", "Barn-(gift).zip", then "Barn-(gift 2).zip" up to "Barn-(gift
// 9).zip". The last four characters are cut without a look, which relies on giftNameSafe having
// found ".zip" there.
std::vector<std::string> giftCandidates(const std::string& file) {
  std::vector<std::string> out = {file};
  std::string stem = file.size() >= 4 ? file.substr(0, file.size() - 4) : file;
  out.push_back(stem + "-(gift).zip");
  for (int k = 2; k <= 9; ++k) out.push_back(stem + "-(gift " + std::to_string(k) + ").zip");
  return out;
}

bool giftNameSafe(const std::string& f) {
  if (f.size() < 5 || f.size() > 119 || f.find("..") != std::string::npos) return false;
  auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alnum(f[0])) return false;
  // Stops before the last four characters, which the return below checks as the extension. For
  // "a.zip" the loop makes no turn, since 1 + 4 is not less than 5.
  for (size_t i = 1; i + 4 < f.size(); ++i) {
    char c = f[i];
    if (!(alnum(c) || c == '.' || c == '_' || c == '(' || c == ')' || c == ' ' || c == '-')) return false;
  }
  return toLowerASCII(f.substr(f.size() - 4)) == ".zip";
}

// Returns the part file's length, which can be less than size when the body ends early, so the
// caller must compare. The part stays on disk after most failures and the next call resumes from
// it.
int64_t giftFetch(const std::string& hubPath, const fs::path& part, int64_t size, const shell::Config& c) {
  int64_t have = 0;
  struct stat st{};
  if (::lstat(part.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || st.st_size > size) {
      ::unlink(part.c_str());  // a link or a leftover too long: start again (the entry itself goes)
    } else {
      have = st.st_size;
    }
  }
  // A complete part needs no request and no token; giftInstall still checks its hash.
  if (have == size) return have;
  const std::string token = hub::hubToken(c);
  if (token.empty()) throw Error("not signed in to the server");
  http::FetchOptions o;
  o.headers.emplace_back("Authorization", "Bearer " + token);
  if (have > 0) o.headers.emplace_back("Range", "bytes=" + std::to_string(have) + "-");
  o.timeout = std::chrono::milliseconds(0);
  o.startTimeout = std::chrono::seconds(30);
  o.idleTimeout = std::chrono::seconds(60);
  o.maxRedirects = 0;  // the token goes to the Hub alone
  o.maxBody = size_t(size) + 1;  // one byte past the size is enough to refuse it
  GiftPart f;
  int64_t count = 0;
  long status = 0;
  std::string fail;      // a passing failure found while the body came
  bool finalFail = false, tooMuch = false;
  // The status decides how the part is opened. A 200 carries the whole file even if a range was
  // asked for, so the old bytes are truncated and the count restarts; a 206 appends after the
  // bytes already held. Other statuses write nothing and are judged after the fetch.
  o.onHead = [&](long s, const http::Headers&) {
    status = s;
    if (s == 200) {
      f.fd = ::open(part.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
      count = 0;
    } else if (s == 206) {
      f.fd = ::open(part.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
      count = have;
    } else {
      return false;
    }
    if (f.fd < 0) {
      fail = "open " + part.string() + ": " + sysMessage(errno);
      return false;
    }
    return true;
  };
  o.onData = [&](std::string_view block) {
    // Checked before writing, so the part never grows past size: with size 8 and 6 bytes held, a
    // block of 3 is refused whole.
    if (count + int64_t(block.size()) > size) {
      tooMuch = true;
      return false;
    }
    while (!block.empty()) {
      // write may take fewer bytes than offered, so the loop goes on with the rest of the block.
      ssize_t n = ::write(f.fd, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fail = "can't write the download: " + sysMessage(errno);
        finalFail = true;
        return false;
      }
      block.remove_prefix(size_t(n));
      count += n;
    }
    return true;
  };
  std::string transport;
  try {
    http::fetch(hub::hubURL(c) + hubPath, o);
  } catch (const std::exception& e) {
    transport = e.what();
  }
  // What the callbacks noted is looked at before the status, and the transport's text comes last,
  // so the most exact reason is the one thrown.
  if (tooMuch) {
    if (f.fd >= 0) ::close(f.fd), f.fd = -1;
    ::unlink(part.c_str());
    throw Error("the server sent more than the gift's size");
  }
  if (finalFail) throw GiftFinal(fail);
  if (!fail.empty()) throw Error(fail);
  if (status == 401 || status == 403) throw GiftFinal("the server says this account can't download it");
  if (status == 404) throw Error("the gift's file isn't on the server right now");
  // The server can't continue from the bytes held. With the part gone, the next try sends no Range
  // header and starts from zero.
  if (status == 416) {
    ::unlink(part.c_str());
    throw Error("the download restarted on the server - trying again");
  }
  if (status != 200 && status != 206) {
    if (status == 0) throw Error(transport.empty() ? std::string("download: no answer") : transport);
    throw Error("download: HTTP " + std::to_string(status));
  }
  // A connection lost midway ends here, but the bytes written so far stay for the next try.
  if (!transport.empty()) throw Error(transport);
  return count;
}

std::string giftInstall(const std::string& modsText, const shell::Config& c, const GiftSend& g0) {
  GiftSend g = g0;
  g.sha256 = toLowerASCII(g.sha256);
  if (!isGiftID(g.id)) throw GiftFinal("bad gift id");
  if (!giftNameSafe(g.file)) throw GiftFinal("the gift's file name isn't safe to use");
  // rfind with position 0 is a prefix test, so longer names that begin with the mod's name are
  // refused too, in any letter case.
  if (toLowerASCII(g.file).rfind(toLowerASCII(updates::kModName), 0) == 0)
    throw GiftFinal("a gift can't replace the Ostrevane mod");
  if (!isSha256Hex(g.sha256)) throw GiftFinal("the server didn't send a checksum");
  if (g.size < 1 || g.size > kGiftMaxSize) throw GiftFinal("the gift is too big");
  const std::string trimmed = trimSpace(modsText);
  if (trimmed.empty()) throw GiftFinal("no Farming Simulator 25 mods folder");
  const fs::path mods = trimmed;
  std::error_code ec;
  fs::create_directories(mods, ec);
  if (ec) throw GiftFinal("can't make the mods folder: " + ec.message());
  fs::path target;
  // The first absent name becomes the target, unless an earlier candidate already holds the same
  // bytes; then its path is returned and nothing is downloaded. Comparing sizes first avoids
  // hashing files that can't match.
  for (const auto& name : giftCandidates(g.file)) {
    fs::path p = mods / name;
    struct stat st{};
    // lstat makes a dangling link count as a taken name. An error other than ENOENT also passes
    // the name over.
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        target = p;
        break;
      }
      continue;
    }
    if (S_ISREG(st.st_mode) && st.st_size == g.size) {
      try {
        if (updates::fileSHA256(p).sha256 == g.sha256) return p.string();
      } catch (const Error&) {
      }
    }
  }
  if (target.empty()) throw GiftFinal("there are already several different mods named " + g.file + " in your mods folder");
  const fs::path dir = updates::updateFolder(mods) / "gifts";
  fs::create_directories(dir, ec);
  if (ec) throw GiftFinal("can't make the download folder: " + ec.message());
  // Named by id, so a later pass finds the same part and two gifts with equal file names don't
  // share one.
  const fs::path part = dir / (g.id + ".part");
  int64_t held = giftFetch("/gift/" + g.id + "/download", part, g.size, c);
  if (held != g.size)
    throw Error("the download stopped early (" + std::to_string(held) + " of " + std::to_string(g.size) + " bytes)");
  // The damaged part must go: at full size it would make giftFetch return without a request, and
  // the checksum would fail again on each try.
  if (updates::fileSHA256(part).sha256 != g.sha256) {
    fs::remove(part, ec);
    throw Error("the download was damaged (checksum) - trying again");
  }
  try {
    // Opening the archive is the whole test. The checksum has matched by now, so another download
    // would bring the same bytes and the failure is final.
    zip::Reader r(part);
  } catch (const Error&) {
    fs::remove(part, ec);
    throw GiftFinal("the gift isn't a mod zip");
  }
  try {
    // The name was free when the loop looked, but may have been taken during the download. If the
    // target exists now, the error is a passing one and the next pass picks another name.
    moveNoReplaceAnyDrive(part, target);
  } catch (const Error& e) {
    struct stat st{};
    if (::lstat(target.c_str(), &st) == 0)
      throw Error(target.filename().string() + " appeared in the mods folder meanwhile - trying again");
    throw GiftFinal(std::string("can't put it in the mods folder: ") + e.what());
  }
  return target.string();
}

void giftTick(const std::string& mods, const shell::Config& c) {
  json answer;
  try {
    hub::hubDo(c, "GET", "/api/gift/vorn", hub::NoBody{}, &answer);
  } catch (const hub::HubResponseError& e) {
    throw Error(std::string("couldn't ask the Hub for gifts: it answered \"") + e.what() + "\"");
  } catch (const std::exception& e) {
    throw Error("couldn't ask the Hub for gifts: " + hub::hubLogText(e));
  }
  size_t done = 0;
  for (const auto& rec : jList(answer, "send")) {
    // The count includes records that fail, so the sixth record ends the pass whatever became of
    // the first five.
    if (done++ >= kGiftsPerPass) break;
    GiftSend g = giftSendOf(rec);
    std::string path, err;
    try {
      path = giftInstall(mods, c, g);
    } catch (const GiftFinal& e) {
      err = e.what();
    } catch (const std::exception& e) {
      int tries;
      {
        std::scoped_lock l(giftMu());
        tries = ++giftTries()[g.id];
      }
      shell::logf("gifts: {}: {} (try {})", goQuote(g.title), e.what(), tries);
      // Tries 1 to 5 leave the gift for a later pass without a notice; the sixth falls through and
      // is reported like a final failure.
      if (tries < kGiftPassingTries) continue;
      err = e.what();
    }
    GiftNotice n;
    n.id = g.id;
    n.title = clip(g.title, 80);
    n.ok = err.empty();
    n.running = updates::gameRunning();
    n.at = int64_t(std::time(nullptr));
    json report = {{"id", g.id}, {"ok", n.ok}};
    if (!n.ok) {
      n.err = clip(err, 200);
      report["err"] = n.err;
      shell::logf("gifts: {}: {}", goQuote(g.title), err);
    } else {
      n.file = fs::path(path).filename().string();
      report["file"] = n.file;
      shell::logf("gifts: {} is in your mods folder as {}", goQuote(g.title), n.file);
    }
    {
      std::scoped_lock l(giftMu());
      giftTries().erase(g.id);
      auto& list = giftNotices();
      list.insert(list.begin(), n);
      if (list.size() > kGiftNoticesKept) list.resize(kGiftNoticesKept);
    }
    // The notice is already stored, so a failed report is just logged. If the Hub lists the gift
    // again, giftInstall finds the file in place and the report is sent once more.
    try {
      hub::hubDo(c, "POST", "/api/gift/vorn/done", report);
    } catch (const std::exception& e) {
      shell::logf("gifts: telling the server: {}", e.what());
    }
    if (!n.ok || n.running) continue;
    std::string text = "Your gift " + goQuote(n.title) + " is in your mods folder.\n\nStart Farming Simulator 25 to use it.";
    // The thread outlives this turn of the loop, so it owns copies of the callback and the text.
    // An exception leaving a thread would end the program, hence the catch-all.
    std::thread([notify = giftNotifyOS, text] {
      try {
        notify("Ostrevane Vorn - a gift for you", text);
      } catch (...) {
      }
    }).detach();
  }
}

std::vector<GiftNotice> giftNoticeList() {
  std::scoped_lock l(giftMu());
  return giftNotices();
}

void giftMarkSeen(const std::string& id) {
  std::scoped_lock l(giftMu());
  for (auto& n : giftNotices())
    if (id.empty() || n.id == id) n.seen = true;
}

void giftReset() {
  std::scoped_lock l(giftMu());
  giftTries().clear();
  giftNotices().clear();
}
}  // namespace commerce

void startGiftInstaller() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(20));
    for (;;) {
      // The environment is read afresh on each pass, so a later sign-in or a new game folder is
      // picked up without a restart. The catch sits inside the loop, so one failed pass doesn't
      // end it.
      if (!bridge::vornIdle()) {
        try {
          auto env = updates::currentEnv();
          if (env.ok && !env.game.empty() && !hub::hubURL(env.settings).empty() && !hub::hubToken(env.settings).empty())
            commerce::giftTick(updates::modsFolder(env.game), env.settings);
        } catch (const std::exception& e) {
          shell::logf("gifts: {}", oneLine(e.what()));
        }
      }
      // The wait begins after a pass has ended, so passes never overlap.
      std::this_thread::sleep_for(std::chrono::seconds(90));
    }
  }).detach();
}
}  // namespace ov::phone
