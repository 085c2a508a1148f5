/*
 * Replaces the running program with a newer release from the Hub: fetch the signed record,
 * download the file, check it, swap it in and start the new copy. A ticker job calls pass, which
 * runs selfCheck when one is due and then selfTryApply; the verified file is handed over in
 * ready_, readySize_ and readySha_. mu_ guards this state, and round_ tells which Hub a check
 * belongs to, so what it finds of a Hub no longer asked is dropped. Download and swap each run
 * under the idle hold. rememberOwnExe must come before any swap, because the swap renames the
 * program file.
 */
#include "updates/self_update.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/crypto.h"
#include "base/sync.h"
#include "base/files.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "platform/tied_children.h"
#include "shell/idle.h"
#include "shell/state.h"
#include "shell/version.h"
#include "updates/mod_updater.h"
#include "updates/mods_folder.h"
#include "updates/services.h"


namespace ov::updates {
namespace {
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

std::mutex gExeMu;
fs::path gExe;  // the program file as it was at start

// The text goes into the middle of a message, so "Permission denied" becomes "permission denied".
std::string sysText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = char(s[0] - 'A' + 'a');
  return s;
}

void removeQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);  // already gone is fine
}

// a strictly newer dotted version; a missing part or one that is not a number counts 0
bool newerVersion(std::string_view a, std::string_view b) {
  // Part i counted from 0: in "3.43.4" part 1 is 43. Without a further dot, find answers npos and
  // substr cuts the length to what is left.
  auto part = [](std::string_view v, size_t i) {
    size_t start = 0;
    for (size_t k = 0; k < i; k++) {
      size_t dot = v.find('.', start);
      if (dot == std::string_view::npos) return int64_t(0);
      start = dot + 1;
    }
    std::string_view p = v.substr(start, v.find('.', start) - start);
    int64_t n = 0;
    return parseInt(p, n) ? n : int64_t(0);
  };
  auto parts = [](std::string_view v) { return size_t(std::count(v.begin(), v.end(), '.')) + 1; };
  // Walks as many parts as the longer version has: "3.43.1" is newer than "3.43", whose missing
  // part counts 0, but "3.43.0" is not. Parts compare as numbers, so 3.10 is above 3.9. The first
  // difference decides.
  for (size_t i = 0; i < std::max(parts(a), parts(b)); i++)
    if (part(a, i) != part(b, i)) return part(a, i) > part(b, i);
  return false;
}

std::string programFileName(std::string_view version) { return "DaderururAriz-" + safeVersion(version); }

// The other fields mean something only when ok is set.
struct ElfId {
  unsigned char cls = 0, data = 0;
  uint16_t machine = 0, type = 0;
  bool ok = false;
};
ElfId elfId(const fs::path& p) {
  ElfId id;
  // Asks for the 64 bytes of a 64-bit header but accepts the 52 of a 32-bit one, as the fields
  // read below lie within the first 20.
  auto head = readRegularPrefix(p, sizeof(Elf64_Ehdr));
  if (!head || head->size() < sizeof(Elf32_Ehdr) || std::memcmp(head->data(), ELFMAG, SELFMAG) != 0) return id;
  id.cls = static_cast<unsigned char>((*head)[EI_CLASS]);
  id.data = static_cast<unsigned char>((*head)[EI_DATA]);
  // e_type and e_machine sit at the same offsets in both classes
  std::memcpy(&id.type, head->data() + 16, 2);
  // The copy uses this machine's byte order. A file of the other order gives a swapped number
  // here, but it already differs in data, which checkProgramFile compares too.
  std::memcpy(&id.machine, head->data() + 18, 2);
  id.ok = true;
  return id;
}
}  // namespace

// Returns as soon as the process exists. That doesn't show that the new copy works or takes over;
// startSelfUpdater waits for that and calls notTakenOver. A start that fails throws, and selfApply
// then puts the old file back.
void defaultSelfStart(const fs::path& exe) {
  platform::Child child;
  child.argv = {exe.string(), "--background", "--after-update"};
  child.program = exe;
  child.in = child.out = child.err = platform::kOurFD;
  child.cwd = exe.parent_path();
  child.group = platform::Child::Group::Session;  // its own session: it outlives this copy
  int err = 0;
  const pid_t pid = platform::startFree(child, err);
  if (pid < 0) throw Error(sysText(err));
  platform::reapInBackground(pid);  // not waited for; only reaped when it ends
}

// The first path read is kept and later calls don't change it. The link follows a rename, so after
// a swap it would lead to the ".old" file instead of the place where the program belongs.
void rememberOwnExe() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  std::scoped_lock l(gExeMu);
  if (!ec && gExe.empty()) gExe = p;
}

fs::path selfDir() { return shell::configDir() / "VornUpdate"; }

// An Ed25519 signature has 64 bytes and a public key 32. A key of the wrong length is reported
// like a malformed signature, before any verifying.
void verifyVornSig(std::string_view key, std::string_view message, std::string_view sigText) {
  std::string sig;
  if (!base64Decode(trimSpace(sigText), sig) || sig.size() != 64 || key.size() != 32)
    throw Error("the Ostrevane Vorn update has no valid signature");
  if (!ed25519Verify(key, message, sig)) throw Error("the Ostrevane Vorn update's signature does not match - not installed");
}

VornRelease fetchVornRelease(const shell::Config& settings) {
  const std::string hub = hub::hubURL(settings);
  if (hub.empty()) throw Error("no server set");
  VornRelease r = decodeVornRelease(hubGetJSON(hub, "/api/vorn/latest"));
  // The upper limit is 200 × 1024 × 1024 bytes, 200 MiB. selfCheck passes this size on to the
  // download, so the range must hold before the record is returned.
  if (r.version.empty() || r.sha256.size() != 64 || r.size < 1 || r.size > 209715200)
    throw Error("the server's Ostrevane Vorn info is incomplete");
  const std::string msg = vornMessage(r.version, r.sha256, r.size);
  // Pinned keys go first; when one fits, the Hub's own key is neither needed nor fetched.
  // Otherwise hubSigningKey applies the policy and may throw.
  if (verifyPinned(msg, r.sig)) return r;
  verifyVornSig(hubSigningKey(settings), msg, r.sig);
  return r;
}

void checkProgramFile(const fs::path& file, const fs::path& ownExe) {
  ElfId got = elfId(file), own = elfId(ownExe);
  if (!own.ok) {
    // this program's own header is the reference; without it, this build's defaults
    own = {ELFCLASS64, ELFDATA2LSB, EM_X86_64, ET_DYN, true};
  }
  // Class, byte order and machine must equal those of the running program. The type may differ,
  // because position-independent programs are ET_DYN and others ET_EXEC, and both can be started.
  if (!got.ok || got.cls != own.cls || got.data != own.data || got.machine != own.machine ||
      (got.type != ET_EXEC && got.type != ET_DYN))
    throw Error("the server's Ostrevane Vorn release is not for this system");
}

bool hasVersionMarker(const fs::path& file, std::string_view version) {
  // The closing semicolon keeps a shorter version from matching a longer one: a search for 3.43
  // must not succeed on the marker of 3.43.4.
  const std::string needle = std::string(shell::kVersionMarkerPrefix) + std::string(version) + ";";
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::string window, buf(1 << 20, '\0');
  bool found = false;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // The window is the tail of the earlier reads plus this one, so a marker split between two
    // reads is still seen whole, and memory stays near 1 MiB whatever the file's size.
    window.append(buf.data(), size_t(n));
    if (window.find(needle) != std::string::npos) {
      found = true;
      break;
    }
    // keep the tail that could start a marker cut by the read
    if (window.size() > needle.size()) window.erase(0, window.size() - needle.size());
  }
  ::close(fd);
  return found;
}

// A rename works only within one file system; when it fails, for whatever reason, the content is
// copied. The source is deleted last, and a failed copy removes the partial destination, so the
// caller can put the old program back under that name.
void moveOrCopy(const fs::path& source, const fs::path& destination) {
  if (::rename(source.c_str(), destination.c_str()) == 0) return;
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw Error("open " + source.string() + ": " + sysText(errno));
  int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (out < 0) {
    // Saved first, because close may change errno.
    int e = errno;
    ::close(in);
    throw Error("create " + destination.string() + ": " + sysText(e));
  }
  std::string buf(1 << 20, '\0');
  int err = 0;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    // write may take fewer bytes than asked for, so the rest is offered again from the new offset.
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buf.data() + off, size_t(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        err = errno;
        break;
      }
      off += w;
    }
    // The break above leaves only the write loop; this one ends the reading.
    if (err) break;
  }
  ::close(in);
  if (err) {
    ::close(out);
    ::unlink(destination.c_str());
    throw Error("copy to " + destination.string() + ": " + sysText(err));
  }
  // The data must have reached the disk before the source is deleted, since the destination is
  // then the only copy.
  if (::fsync(out) != 0 || ::close(out) != 0) {
    int e = errno;
    ::unlink(destination.c_str());
    throw Error("write " + destination.string() + ": " + sysText(e));
  }
  ::unlink(source.c_str());  // errors ignored: the destination is complete
}

SelfUpdater::SelfUpdater(Hooks h) : hooks_(std::move(h)) {}

// f runs with mu_ held: keep it to short assignments, and don't call set, state, status or busy
// from it.
void SelfUpdater::set(const std::function<void()>& f) {
  std::scoped_lock l(mu_);
  f();
}

// Throws while no path is known. selfCheck carries on without one; selfApply can't and lets the
// error through.
fs::path SelfUpdater::exe() {
  if (hooks_.exePath) return hooks_.exePath();
  std::scoped_lock l(gExeMu);
  if (gExe.empty()) throw Error("can't tell where Ostrevane Vorn's program file is");
  return gExe;
}

nlohmann::json SelfUpdater::status() {
  std::scoped_lock l(mu_);
  nlohmann::json out = {{"state", state_}, {"latest", latest_}, {"error", error_}, {"checked", checked_}, {"version", shell::kVersion}};
  // A check clears away_ at its start and only a failed fetch fills it, so local failures such as
  // a full disk show an error without these members.
  if (state_ == "error" && !away_.empty()) {
    out["away"] = away_;
    if (!awayDetail_.empty()) out["detail"] = awayDetail_;
  }
  return out;
}

std::string SelfUpdater::state() {
  std::scoped_lock l(mu_);
  return state_;
}

bool SelfUpdater::busy() {
  std::scoped_lock l(mu_);
  return state_ == "downloading" || state_ == "applying";
}

// Answers the path of the verified file, or an empty text when there is nothing to install now:
// the version is current, the Hub was changed meanwhile, or the idle hold was refused. Failures
// set the state to error and throw.
std::string SelfUpdater::selfCheck(const shell::Config& settings) {
  uint64_t round = 0;
  set([&] {
    state_ = "checking";
    error_.clear();
    away_.clear();
    awayDetail_.clear();
    hub_ = hub::normHub(hub::hubURL(settings));
    // Taken under the same lock as hub_, so the number and the address belong together. hubChanged
    // raises round_, after which found no longer writes anything for this check.
    round = round_;
  });
  // What the check found of its Hub, kept only while that Hub is still the one asked for.
  auto found = [&](const std::function<void()>& f) {
    set([&] {
      if (round_ == round) f();
    });
  };
  auto fail = [&](const std::string& msg) -> std::string {
    set([&] {
      state_ = "error";
      error_ = msg;
    });
    throw Error(msg);
  };
  VornRelease r;
  try {
    r = fetchVornRelease(settings);
  } catch (const std::exception& e) {
    found([&] {
      checked_ = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
      state_ = "error";
      error_ = e.what();
      away_ = hub::hubAwayText(e);
      awayDetail_ = hub::hubAwayDetail(e);
    });
    // Rethrown as it is, not through fail, so that pass still has the original error type for its
    // log text.
    throw;
  }
  bool current = true;
  found([&] {
    checked_ = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    latest_ = r.version;
  });
  set([&] { current = round_ == round; });
  if (!current) return "";  // another Hub is asked for meanwhile: its own check follows
  if (!newerVersion(r.version, shell::kVersion)) {
    found([&] { state_ = "uptodate"; });
    return "";
  }
  std::error_code ec;
  fs::create_directories(selfDir(), ec);
  if (ec) fail("create " + selfDir().string() + ": " + ec.message());
  const fs::path file = selfDir() / programFileName(r.version);
  fs::path own;
  try {
    own = exe();
  } catch (const Error&) {
  }
  // The record's signature has been verified by now, so matching its size and digest ties the
  // bytes on disk to that signature. A file that can't be read counts as not matching and leads to
  // a download.
  auto acceptable = [&](const fs::path& f) {
    try {
      FileDigest d = fileSHA256(f);
      if (d.bytes != r.size || d.sha256 != toLowerASCII(r.sha256)) return false;
    } catch (const Error&) {
      return false;
    }
    return true;
  };
  auto thisBuild = [&](const fs::path& f) {
    // signed, but it must also be a program for this machine that says the signed version
    checkProgramFile(f, own);
    if (!hasVersionMarker(f, r.version))
      throw Error("the downloaded Ostrevane Vorn is not the version the server announced - thrown away");
  };
  // A file finished by an earlier check or run is used again without a download. If it matches the
  // record but is not a program for this machine, it is an error at once: a new download would
  // bring the same bytes.
  if (acceptable(file)) {
    try {
      thisBuild(file);
      set([&] {
        state_ = "ready";
        ready_ = file;
        readySize_ = r.size;
        readySha_ = toLowerASCII(r.sha256);
      });
      return file.string();
    } catch (const Error& e) {
      removeQuietly(file);
      fail(e.what());
    }
  }
  std::string address;
  try {
    address = absURL(hub::hubURL(settings), r.url);
  } catch (const std::exception& e) {
    fail(e.what());
  }
  bool held = hooks_.hold ? hooks_.hold() : shell::idleHold();
  // A refused hold is not an error. The check ends normally, and pass plans the next one at the
  // usual distance.
  if (!held) {
    set([&] { state_ = "idle"; });
    return "";
  }
  auto giveBack = [&] {
    if (hooks_.release) hooks_.release();
    else shell::idleRelease();
  };
  set([&] { state_ = "downloading"; });
  // The download gets its final name only after all checks, so an unfinished one is not mistaken
  // for a release.
  const fs::path part = file.string() + ".part";
  std::string err;
  bool done = false;
  // Up to four tries, with pauses of 5, 10, 15 and 20 seconds after the failed ones.
  for (int n = 1; n <= 4 && !done; n++) {
    PartResult pr = fetchPart(address, part, r.size, {}, hooks_.fetch);
    // Both are needed: a transfer can end without an error and still hold fewer bytes than the
    // record says.
    if (pr && pr.held == r.size) {
      done = true;
      break;
    }
    err = pr ? "the download stopped early" : pr.errorText();
    auto pause = std::chrono::seconds(5 * n);
    if (hooks_.sleep) hooks_.sleep(pause);
    else std::this_thread::sleep_for(pause);
  }
  try {
    if (!done) throw Error(err);
    // Wrong content is deleted so that it can't spoil the next check. A download that merely
    // stopped keeps its part file.
    if (!acceptable(part)) {
      removeQuietly(part);
      throw Error("the downloaded Ostrevane Vorn does not match what the server announced - thrown away");
    }
    try {
      thisBuild(part);
    } catch (const Error&) {
      removeQuietly(part);
      throw;
    }
    if (::rename(part.c_str(), file.c_str()) != 0) throw Error("rename " + part.string() + ": " + sysText(errno));
    ::chmod(file.c_str(), 0755);
    for (fs::directory_iterator it(selfDir(), ec), end; !ec && it != end; it.increment(ec))
      if (it->path() != file) fs::remove_all(it->path(), ec = {});  // leftovers of older runs; errors ignored
  } catch (const Error& e) {
    // Comes first, because fail throws and the hold would stay taken.
    giveBack();
    fail(e.what());
  }
  shell::logf("Ostrevane Vorn {} downloaded and checked - it goes in when the game isn't running", oneLine(r.version));
  set([&] {
    state_ = "ready";
    ready_ = file;
    readySize_ = r.size;
    readySha_ = toLowerASCII(r.sha256);
  });
  // selfTryApply asks for the hold again for the swap, so it must be free by then.
  giveBack();
  return file.string();
}

// Hashes the file once more, renames the program to ".old", moves the new file to the program's
// path and starts it. Until the start succeeds the old copy stays under its ".old" name, and a
// failure in either of the last two steps renames it back. On success ".old" remains for
// selfCleanup.
void SelfUpdater::selfApply(const fs::path& newFile) {
  fs::path program = exe();
  std::error_code ec;
  // Follows symbolic links, so the real file is replaced and a link pointing to it keeps working.
  if (fs::path real = fs::canonical(program, ec); !ec) program = real;
  std::scoped_lock swap(applyMutex());
  // read again right before the swap: it must still be the verified file
  {
    // Copied out under mu_, so that status() doesn't have to wait while the whole file is hashed.
    int64_t size;
    std::string sha;
    {
      std::scoped_lock l(mu_);
      size = readySize_;
      sha = readySha_;
    }
    if (size > 0) {
      FileDigest d = fileSHA256(newFile);
      if (d.bytes != size || d.sha256 != sha) {
        removeQuietly(newFile);
        throw Error("the downloaded Ostrevane Vorn changed on disk - thrown away");
      }
    }
  }
  const fs::path old = program.string() + ".old";
  removeQuietly(old);
  // A running program's file can be renamed, and this process goes on with it under the new name;
  // Linux refuses to open it for writing in place.
  if (::rename(program.c_str(), old.c_str()) != 0)
    throw Error("can't replace " + program.filename().string() + " (" + sysText(errno) +
                ") - download the new Ostrevane Vorn from the website");
  try {
    moveOrCopy(newFile, program);
  } catch (const Error& e) {
    ::rename(old.c_str(), program.c_str());
    throw Error(std::string("can't write the new Ostrevane Vorn next to the old one (") + e.what() + ")");
  }
  try {
    if (hooks_.selfStart) hooks_.selfStart(program);
    else defaultSelfStart(program);
  } catch (const std::exception& e) {
    removeQuietly(program);
    ::rename(old.c_str(), program.c_str());
    throw Error(std::string("the new Ostrevane Vorn didn't start (") + e.what() + ") - kept this one");
  }
  shell::logf("updated to the new Ostrevane Vorn - restarting");
}

// True means that the new copy was started. False covers no file ready, the game running, the hold
// refused and a failed swap.
bool SelfUpdater::selfTryApply() {
  fs::path file;
  {
    std::scoped_lock l(mu_);
    file = ready_;
  }
  if (file.empty()) return false;
  // Here and when the hold is refused, ready_ stays set, so the next pass tries again without a
  // new check.
  if (hooks_.gameRunning ? hooks_.gameRunning() : gameRunning()) return false;
  bool held = hooks_.hold ? hooks_.hold() : shell::idleHold();
  if (!held) return false;
  set([&] { state_ = "applying"; });
  bool ok = true;
  try {
    selfApply(file);
  } catch (const std::exception& e) {
    ok = false;
    shell::logf("self-update: {}", oneLine(e.what()));
    set([&] {
      state_ = "error";
      error_ = e.what();
      // Without this a failing swap would be repeated on every pass. A later check can find the
      // file on disk and make it ready again.
      ready_.clear();
    });
  }
  if (hooks_.release) hooks_.release();
  else shell::idleRelease();
  return ok;
}

bool SelfUpdater::removeOld() {
  fs::path program;
  try {
    program = exe();
  } catch (const Error&) {
    return true;  // nothing known to remove
  }
  const fs::path old = program.string() + ".old";
  // A file that isn't there counts as removed, so selfCleanup stops trying.
  return ::unlink(old.c_str()) == 0 || errno == ENOENT;
}

void SelfUpdater::selfCleanup() {
  for (int i = 0; i < 10; i++) {
    if (removeOld()) return;
    if (hooks_.sleep) hooks_.sleep(2s);
    else std::this_thread::sleep_for(2s);
  }
}

void SelfUpdater::hubChanged(const std::string& address) {
  {
    std::scoped_lock l(mu_);
    if (hub::normHub(address) == hub_) return;
    // From here a check still under way can no longer record what it found. States such as
    // downloading or ready are left as they are; only the results of a check are wiped.
    ++round_;
    hub_ = hub::normHub(address);
    if (state_ == "error" || state_ == "uptodate" || state_ == "checking") {
      state_ = "checking";
      error_.clear();
      away_.clear();
      awayDetail_.clear();
      latest_.clear();
    }
    nextCheck_.reset();
  }
  std::function<void()> poke;
  {
    std::scoped_lock l(pokeMu_);
    // Copied under the lock and called after it is released, so poke may take locks of its own. A
    // change before a poke is registered is noted in changedEarly_ and made up for in onHubChange.
    poke = poke_;
    if (!poke) changedEarly_ = true;
  }
  if (poke) poke();
}

void SelfUpdater::onHubChange(std::function<void()> poke) {
  bool early;
  {
    std::scoped_lock l(pokeMu_);
    poke_ = poke;
    // Reading and clearing the flag under the lock that sets poke_ means that a change is not lost
    // in between, and early changes cause one poke.
    early = std::exchange(changedEarly_, false);
  }
  if (early && poke) poke();
}

bool SelfUpdater::pass(const shell::Config& settings) {
  if (settings.NoSelfUpdate) {
    set([&] { state_ = "off"; });
    return false;
  }
  // The settings name another Hub than the one checked last (saved by any road): as above.
  bool other = false;
  set([&] { other = !hub_.empty() && hub::normHub(hub::hubURL(settings)) != hub_; });
  if (other) hubChanged(hub::hubURL(settings));
  const auto now = hooks_.now ? hooks_.now() : Steady::now();
  auto rnd = [&](int upTo) {
    double x;
    if (hooks_.random) x = hooks_.random();
    else {
      static thread_local std::mt19937_64 gen{std::random_device{}()};
      x = std::uniform_real_distribution<double>(0, 1)(gen);
    }
    // x lies between 0 and 1: with 0.5 and 1200 this gives 600 seconds.
    return std::chrono::seconds(int64_t(x * upTo));
  };
  bool due;
  {
    std::scoped_lock l(mu_);
    due = !nextCheck_ || now >= *nextCheck_;
  }
  if (due) {
    // The next check comes 3 hours to 3 hours 20 minutes after this pass began, or 30 to 40
    // minutes after a failed one. The random part keeps many programs from asking the Hub at the
    // same moment.
    auto planned = now + 10800s + rnd(1200);
    try {
      selfCheck(settings);
      set([&] { nextCheck_ = planned; });
    } catch (const std::exception& e) {
      shell::logf("Ostrevane Vorn update check: {}", oneLine(hub::hubLogText(e)));
      set([&] { nextCheck_ = now + 1800s + rnd(600); });
    }
  }
  // Tried on every pass, not only after a check, so a file that waited for the game to end goes in
  // soon afterwards.
  return selfTryApply();
}

// The new file already stands at the program's path, so the next start uses it; only this process
// is still running the old code.
void SelfUpdater::notTakenOver() {
  shell::logf("self-update: the new Ostrevane Vorn didn't take over - still running this one");
  const auto now = hooks_.now ? hooks_.now() : Steady::now();
  set([&] {
    state_ = "error";
    error_ = "the new version didn't start; it will be used next time Ostrevane Vorn starts";
    nextCheck_ = now + 10800s;
  });
}

SelfUpdater& selfUpdater() {
  static SelfUpdater* s = new SelfUpdater();  // never destroyed: its loop runs for the life of the process
  return *s;
}

nlohmann::json selfStatus() { return selfUpdater().status(); }
void selfHubChanged(const std::string& address) { selfUpdater().hubChanged(address); }
bool selfUpdateBusy() { return selfUpdater().busy(); }

void removeOldCopy() {
  rememberOwnExe();
  selfUpdater().removeOld();
}

void startSelfUpdater() {
  rememberOwnExe();
  SelfUpdater& s = selfUpdater();
  // On a thread of its own, since it may sleep ten times for 2 seconds.
  std::thread([&s] {
    nameThread("self clean-up");
    s.selfCleanup();
  }).detach();
  // A pass may wait on the Hub and on the download: on a lane of the ticker. A new Hub
  // address asks for a pass at once (hubChanged), so its check comes at once.
  Ticker& t = sharedTicker();
  const size_t job = t.every(
      "self update", 20s,
      [&s] {
        try {
          if (s.pass(shell::c0())) {
            // pass answered true, so the new copy was started. If this line is passed, that copy
            // hasn't stopped this one within a minute.
            std::this_thread::sleep_for(60s);  // the new copy stops this one meanwhile
            s.notTakenOver();
          }
        } catch (const std::exception& e) {
          shell::logf("self-update: {}", oneLine(e.what()));
        }
      },
      20s, Ticker::Runs::onLane);
  // Needs the job's number, so it comes after every; an address changed before this point still
  // gets its poke.
  s.onHubChange([&t, job] { t.soon(job); });
}
}  // namespace ov::updates
