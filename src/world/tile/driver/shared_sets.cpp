// The shared sheet set: one build per process, one folder per g3 folder, named by content;
// its memo in the cache folder, and the Ultra variant. Its spill is set_spill.cpp, its
// prewarm set_prewarm.cpp.
#include "world/tile/driver/shared_sets.h"

#include <algorithm>
#include <charconv>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error.h"
#include "base/files.h"
#include "base/fnv.h"
#include "base/memory.h"
#include "base/text.h"
#include "world/tile/buildings/sheets.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/ground/sheets.h"
#include "world/tile/land/stages.h"
#include "world/tile/streets/sheets.h"
#include "world/tile/structures/sheets.h"
#include "world/tile/kit/sheet_memo.h"
#include "world/tile/kit/texture_rows.h"
#include "world/tile/kit/tile_files.h"
#include "world/tile/water/sheets.h"
#include "world/tile/kit/work_pool.h"
#include "world/tile/driver/build_driver.h"
#include "world/tile/driver/set_prewarm.h"
#include "world/tile/driver/set_spill.h"
#include "world/tile/driver/tile_sweep.h"
#include "shell/state.h"

namespace ov::tile {
namespace {
using Clock = std::chrono::system_clock;

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string base36(uint64_t v) {
  if (v == 0) return "0";
  std::string s;
  while (v) {
    s += "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
    v /= 36;
  }
  std::reverse(s.begin(), s.end());
  return s;
}



using FileSeen = wl3FileSeen;  // (shared_sets.h)
FileSeen seenOf(const struct stat& sb) {
  const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return {uintmax_t(sb.st_size), ns(sb.st_mtim), ns(sb.st_ctim), uint64_t(sb.st_ino), uint64_t(sb.st_dev)};
}

// The tests' view of the stats the checks take and of the time they take them at
// (nullptr: as they are).
std::function<void(const fs::path&, struct stat&)>& statsSeam() {
  static std::function<void(const fs::path&, struct stat&)> f;
  return f;
}
std::function<Clock::time_point()>& checkClockSeam() {
  static std::function<Clock::time_point()> f;
  return f;
}
int lstatSeen(const fs::path& file, struct stat& sb) {
  const int r = ::lstat(file.c_str(), &sb);
  if (r == 0 && statsSeam()) statsSeam()(file, sb);
  return r;
}
int fstatSeen(int fd, const fs::path& file, struct stat& sb) {
  const int r = ::fstat(fd, &sb);
  if (r == 0 && statsSeam()) statsSeam()(file, sb);
  return r;
}

// Whether the stat's change time is at least `age` older than the check's clock.
bool changedBefore(const FileSeen& f, std::chrono::seconds age) {
  const Clock::time_point at = checkClockSeam() ? checkClockSeam()() : Clock::now();
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  return f.ctime <= now - std::chrono::duration_cast<std::chrono::nanoseconds>(age).count();
}

// Whether a stat may stand for the bytes found with it: a file is changed within one
// tick of the file clock without its change time moving, so a stat whose change time
// is not at least a second older than the check is not kept (the next check reads the
// bytes again).
bool seenToKeep(const FileSeen& f) { return changedBefore(f, std::chrono::seconds(1)); }

// The process's set and the folders made sure of; the shared-folder mutex also
// serialises the sweep of set folders and the Ultra move.
struct SetState {
  std::mutex folderMu;
  std::mutex buildMu;  // held for the one build; first callers wait on it
  bool built = false;
  std::atomic<bool> started{false};  // built, readable without the build mutex
  // The set, held for the process; or, where the cache folder holds it, only while it
  // is used (and a little after, see keepAWhile) and read back from there when asked again.
  SharedSetPtr set;
  std::weak_ptr<const wl3SharedSet> inUse;
  std::string setName;  // the built set's name, also while it is not held
  std::string curName;
  // Per set folder checked in this process, each file's stat when its bytes were last
  // found to be the set's, here or (read from the folder's record) by an earlier process
  // (under the folder mutex).
  std::map<std::string, wl3SeenFiles> seen;
  // Per set folder whose record (seenRecord below) was looked for in this process: what
  // the record holds as last read or written ("" none), so it is written only when what
  // it would say changed.
  std::map<std::string, std::string> recorded;
  // The set files hashed in the checks since a test last asked, once one asked (tests only).
  std::optional<std::vector<std::string>> hashed;
  // The marks of the set last made sure of, kept when the set itself is let go: a reused
  // tile's folder is checked against them.
  std::string markedName;
  std::shared_ptr<const wtSetFiles::Marks> marks;
  std::mutex ultraMu;
  std::string ultraCur;
  std::set<std::string> ultraBuilding;
  std::map<std::string, Clock::time_point> ultraFailed;
  int ultraRunning = 0;
  std::condition_variable ultraCv;
};
// Never destroyed: background Ultra builds may still run while the process exits.
SetState& st() {
  static SetState* s = new SetState;
  return *s;
}

// Encodes the set's own sheets (name → DDS bytes): each finished sheet's bytes are
// handed to done(i, bytes) as it is finished, one call at a time; once it is called, the
// picture of own[i] is not read again. Two at a time (one on one worker), each encoder
// spreading its rows over the workers: each holds its picture's written rows and its
// bytes, so the set's sheets are never all copied at once. Each sheet's bytes are its
// own, whichever task takes it. The tasks inherit the painting's class, and end at its
// stop as it does; a painting narrowed to one worker (wtPoolNarrowOn) encodes on one.
void encodeEach(const std::vector<std::string>& own, const std::vector<const wtPicture*>& pics,
                const std::function<void(size_t, std::string&&)>& done) {
  std::vector<std::exception_ptr> errs(own.size());
  {
    const std::atomic<bool>* stop = wtPoolStopOf();
    const std::atomic<bool>* wide = wtPoolNarrowOf();
    std::atomic<size_t> next{0};
    std::mutex doneMu;
    std::vector<std::thread> tasks;
    const int most = wide && !wide->load(std::memory_order_acquire) ? 1 : 2;
    const size_t n = std::min(own.size(), size_t(std::clamp(wtWorkers(), 1, most)));
    for (size_t t = 0; t < n; ++t)
      tasks.emplace_back([&, stop, wide] {
        wtPoolStopOn(stop);
        wtPoolNarrowOn(wide);
        for (size_t i; (i = next.fetch_add(1)) < own.size();) {
          try {
            wtPoolCheckStop();
            std::string bytes;
            {
              wtPicture use = wtWrittenRows(own[i], true, *pics[i]);
              bytes = own[i] == "bld3_inter" ? encodeDDSBC1(use) : encodeDDS(use);
            }
            std::scoped_lock lk(doneMu);
            done(i, std::move(bytes));
          } catch (...) {
            errs[i] = std::current_exception();
          }
        }
      });
    for (auto& t : tasks) t.join();
  }
  for (const auto& e : errs)
    if (e) std::rethrow_exception(e);
}

// The set's own sheets encoded (name → DDS bytes). Through the tests' memo
// (sheet_memo.h) where one is set: the recipe names each picture by its digest and
// whether it is stored upside down.
wtFiles encodeOwn(const std::vector<std::string>& own, const wtPictures& srcs) {
  const auto encodeAll = [&] {
    std::vector<const wtPicture*> pics;
    for (const auto& n : own) pics.push_back(&srcs.at(n));
    wtFiles out;
    encodeEach(own, pics, [&](size_t i, std::string&& bytes) { out[own[i]] = std::move(bytes); });
    return out;
  };
  if (!wtSheetMemoOn()) return encodeAll();
  std::string recipe = "set sheets 1\n";
  for (const auto& n : own)
    recipe += fmt::format("{} {} {}\n", n, wtWriterReverses(n, true) ? "flipped" : "upright",
                          wtMemoDigest(srcs.at(n)));
  wtFiles got = wtSheetMemo("set", recipe, encodeAll);
  for (const auto& n : own)
    if (!got.count(n)) return encodeAll();
  return got;
}

// The set name over the set's files, held or let go, read one at a time.
std::string setNameOfSet(const wtSetFiles& files, std::vector<std::string> names);
fs::path cacheDir();
// Where a painting finds the set's memo finished by someone else, it ends at its next
// step (between groups) and writes nothing: SetFinishedElsewhere (finishedElsewhere below).
struct SetFinishedElsewhere : Error {
  using Error::Error;
};
void checkFinishedElsewhere();

std::function<void(const wtPictures&)>& batchEncodeSeam() {
  static std::function<void(const wtPictures&)> f;
  return f;
}

// Encodes batches of pictures in the order given: on the caller or, where apart() says so
// as the batch comes, on a thread of its own that runs while the caller paints the next;
// take() first waits for the batch before. A failure of an encode comes out of the next
// take() or finish(); one of the caller's (its stop) waits for the encode under way.
class BatchEncoder {
 public:
  // step() runs on the caller before a batch goes apart: the check that ends a painting
  // at its next step, which the caller would otherwise pass into the next batch.
  BatchEncoder(std::function<bool()> apart, std::function<void(wtPictures&)> encode, std::function<void()> step)
      : apart_(std::move(apart)), encode_(std::move(encode)), step_(std::move(step)) {}
  BatchEncoder(const BatchEncoder&) = delete;
  BatchEncoder& operator=(const BatchEncoder&) = delete;
  ~BatchEncoder() { wait(); }
  void take(wtPictures&& batch) {
    finish();
    if (!apart_()) {
      wtPictures srcs = std::move(batch);
      return encode_(srcs);
    }
    step_();
    const std::atomic<bool>* stop = wtPoolStopOf();
    const std::atomic<bool>* wide = wtPoolNarrowOf();
    auto held = std::make_shared<wtPictures>(std::move(batch));
    try {
      thread_ = std::thread([this, stop, wide, held] {
        wtPoolStopOn(stop);
        wtPoolNarrowOn(wide);
        try {
          encode_(*held);
        } catch (...) {
          error_ = std::current_exception();
        }
      });
    } catch (const std::system_error&) {  // no thread to be had: encoded here
      encode_(*held);
    }
  }
  // Waits for the batch under way; its failure is thrown here.
  void finish() {
    wait();
    if (std::exception_ptr e = std::exchange(error_, nullptr)) std::rethrow_exception(e);
  }

 private:
  void wait() {
    if (thread_.joinable()) thread_.join();
  }
  const std::function<bool()> apart_;
  const std::function<void(wtPictures&)> encode_;
  const std::function<void()> step_;
  std::thread thread_;
  std::exception_ptr error_;
};

// The set painted, and its names in the order they were added: source by source, then
// adder by adder, each group's files and pictures let go into a spill folder (where one
// can be made) before the next group is painted.
std::pair<std::shared_ptr<wl3SharedSet>, std::vector<std::string>> buildSet() {
  auto set = std::make_shared<wl3SharedSet>();
  const std::shared_ptr<SetSpill> spill = newSetSpill(cacheDir());
  set->keep = spill;
  const auto letGo = [&] {
    if (spill) spillHeld(*set, *spill);
    wtPoolCheckStop();
    checkFinishedElsewhere();
  };
  std::vector<std::string> names{"bld3_surf", "bld3_parts", "bld3_signs", "bld3_flat",
                                 "walk3",     "street3",    "asphalt3",   "asphalt3_w"};
  for (auto& e : wl3ExtraSheets()) names.push_back(e);
  // The own sheets go through the tests' memo where one is set, but for the set of the
  // cache folder (whose painting keeps no memo of its parts): that one, and a painting
  // without memos, encodes them straight into the set and the spill.
  const bool streamOwn = !wtSheetMemoOn() || !cacheDir().empty();
  // A source's pictures (all, or a batch of a source that hands them over a few at a
  // time), encoded into the set and let go.
  const auto takePictures = [&](wtPictures& srcs) {
    if (batchEncodeSeam()) batchEncodeSeam()(srcs);
    std::vector<std::string> own;
    for (auto& n : names) {
      const auto it = srcs.find(n);
      if (it == srcs.end() || std::find(own.begin(), own.end(), n) != own.end()) continue;
      if (it->second.W > 0) {
        own.push_back(n);
      } else {  // a later source's empty picture takes the name out, as it takes its place
        set->files.erase(n);
        set->src.erase(n);
      }
    }
    if (streamOwn) {
      // Each sheet into the set and the spill as soon as it is encoded: the group's
      // pictures and bytes leave memory one by one.
      std::vector<const wtPicture*> pics;
      for (const auto& n : own) pics.push_back(&srcs.at(n));
      encodeEach(own, pics, [&](size_t i, std::string&& bytes) {
        set->files[own[i]] = std::move(bytes);
        set->src[own[i]] = std::move(srcs.at(own[i]));
        if (spill) spillOne(*set, *spill, own[i]);
      });
    } else {
      wtFiles encoded = encodeOwn(own, srcs);
      for (const auto& n : own) {  // moved, not copied
        set->files[n] = std::move(encoded.at(n));
        set->src[n] = std::move(srcs[n]);
      }
    }
    srcs.clear();  // what no name asked for
    letGo();
  };
  {
    // Where the painting has workers to spare, a batch's (or a source's) pictures are
    // encoded on a thread of their own while the next batch is painted; each sheet still
    // goes into the set and the spill the moment it is encoded, and one batch at most is
    // in the encoder's hands, so the painting holds two batches' pictures, never a
    // finished sheet. The batches go in in their order (each encode waits for the one
    // before), so the set is the one a painting one batch after the other makes. A
    // narrowed or idle painting (one worker at normal priority, or the idle class) keeps
    // to its one thread: it paints and encodes in turn (until it is widened). The thread
    // takes the painting's class, stop and narrowing, and a stop or failure of either side
    // ends both before the error goes on. On a busy machine: one thread more at the
    // painting's priority, only while it has workers to spare, and no more CPU (the same
    // encoders run). On a small disk: nothing more is written; each sheet goes into the
    // spill, where the margin allows, as it did.
    BatchEncoder encoder([] { return wtWorkers() > 1 && wtPoolHelpers(1) > 0; }, takePictures, [] {
      wtPoolCheckStop();
      checkFinishedElsewhere();
    });
    for (auto& source : wl3SheetSources()) {
      if (streamOwn && source.each) {
        source.each([&](wtPictures&& batch) { encoder.take(std::move(batch)); });
      } else {
        wtPictures srcs;
        source.fill(srcs);
        encoder.take(std::move(srcs));
      }
    }
    encoder.finish();
  }
  std::vector<std::string> all;
  for (const auto& n : names)
    if (set->files.count(n) && std::find(all.begin(), all.end(), n) == all.end()) all.push_back(n);
  for (auto& add : wl3SheetAdders()) {
    std::vector<std::string> added;
    if (streamOwn) {
      // The stage hands each sheet over as it is finished (where it can): the group never
      // holds its finished sheets together.
      HandedOver handed(*set, spill.get());
      set->handOver = [&handed](wl3FinishedSheet&& sheet) { handed.take(std::move(sheet)); };
      struct Unset {
        wl3SharedSet& s;
        ~Unset() { s.handOver = nullptr; }
      } unset{*set};
      added = add(*set);
      set->handOver = nullptr;  // the stage has returned: no sheet comes any more
      handed.storeInto(*set);
    } else {
      added = add(*set);
    }
    all.insert(all.end(), added.begin(), added.end());
    letGo();
  }
  set->name = setNameOfSet(set->files, all);
  return {set, all};
}

// Writes every file and then done.txt; removes the folder on the first failure.
void writeSetInto(const fs::path& dir, const wl3SharedSet& set, std::string_view done) {
  try {
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms(0755));
    for (const auto& entry : set.files) wtWriteFile(dir / wl3SetFileName(entry.first), set.files.bytes(entry.first));
    wtWriteFile(dir / "done.txt", done);
  } catch (const std::exception& e) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    throw;
  }
}

// Moves a finished build folder over target: five tries with growing pauses.
bool moveInto(const fs::path& build, const fs::path& target) {
  for (int i = 1; i <= 5; ++i) {
    std::error_code ec;
    fs::remove_all(target, ec);
    fs::rename(build, target, ec);
    if (!ec) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200 * i));
  }
  return false;
}

std::string goDuration(Clock::duration d) {
  auto s = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  s = (s + 500) / 1000;
  if (s == 0) return "0s";
  std::string out;
  if (s >= 3600) out += std::to_string(s / 3600) + "h";
  if (s >= 60) out += std::to_string(s / 60 % 60) + "m";
  out += std::to_string(s % 60) + "s";
  return out;
}
}  // namespace


std::vector<SheetSource>& wl3SheetSources() {
  static std::vector<SheetSource> v{
      [](wtPictures& d) { wl3Textures(d); },
      [](wtPictures& d) { wl3StreetTextures(d); },
      SheetSource([](wtPictures& d) { ctTextures(d); }, [](const auto& put) { ctTexturesEach(put); }),
      [](wtPictures& d) {
        for (const char* n : {"asphalt3", "asphalt3_w"}) {
          auto p = wl2RoadTexture(n);
          if (p.W > 0) d[n] = std::move(p);
        }
      },
  };
  return v;
}

std::vector<SheetAdder>& wl3SheetAdders() {
  static std::vector<SheetAdder> v{
      [](wl3SharedSet& s) { return wm3AddShared(s.files, s.handOver); },
      [](wl3SharedSet& s) { return wg3SeasonShared(s.files); },
      [](wl3SharedSet& s) { return ra3AddShared(s); },
      [](wl3SharedSet& s) { return ws3AddShared(s.files); },
      [](wl3SharedSet& s) { return bwAddShared(s.files); },
      [](wl3SharedSet& s) { return wa3AddShared(s); },
      [](wl3SharedSet& s) { return lx3AddShared(s); },
      [](wl3SharedSet& s) { return rl3AddShared(s); },
      [](wl3SharedSet& s) { return wd3AddShared(s); },
  };
  return v;
}

namespace {
// The set name over the names, with mixFile(n, h) going on from h over the bytes of
// n's file (h unchanged where there is none).
std::string wl3SetNameBy(const std::function<uint64_t(const std::string&, uint64_t)>& mixFile,
                         std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  uint64_t h = kFnv1a64Basis;
  for (auto& n : names) {
    h = fnv1a64("=", fnv1a64(n, h));
    h = mixFile(n, h);
    h = fnv1a64(";", h);
  }
  return "_s3_" + base36(h);
}
// The set name over the files that fileOf gives for the names (nullptr: none).
std::string wl3SetNameOf(const std::function<const std::string*(const std::string&)>& fileOf,
                         std::vector<std::string> names) {
  return wl3SetNameBy(
      [&](const std::string& n, uint64_t h) {
        const std::string* bytes = fileOf(n);
        return bytes ? fnv1a64(*bytes, h) : h;
      },
      std::move(names));
}
// Over the set's files, held or let go: a let-go file is read a piece at a time and
// checked in the same pass that hashes it (the naming runs on one thread at the end of
// the painting, so one pass over the set's bytes instead of a copy and two).
std::string setNameOfSet(const wtSetFiles& files, std::vector<std::string> names) {
  return wl3SetNameBy([&](const std::string& n, uint64_t h) { return files.count(n) ? files.hashOn(n, h) : h; },
                      std::move(names));
}
}  // namespace


std::string wl3SetName(const wtFiles& files, std::vector<std::string> names) {
  return wl3SetNameOf(
      [&](const std::string& n) -> const std::string* {
        const auto it = files.find(n);
        return it == files.end() ? nullptr : &it->second;
      },
      std::move(names));
}

namespace {
// The cache folder, and the folder where a set finished by someone else lands (the cache
// folder itself; for a painting apart, the cache folder around its own).
struct SetCache {
  std::mutex mu;
  fs::path dir, first;
};
SetCache& setCache() {
  static auto* c = new SetCache;  // never destroyed: a prewarm may still run at exit
  return *c;
}
fs::path cacheDir() {
  std::scoped_lock lk(setCache().mu);
  return setCache().dir;
}
fs::path finishedIn() {
  std::scoped_lock lk(setCache().mu);
  return setCache().first.empty() ? setCache().dir : setCache().first;
}

constexpr std::string_view kFileKey = "file ", kPictureKey = "picture ";

// The set as memo entries: its name, its names in the order they were added, each file
// and each picture. Fed to the memo one entry at a time from where the set holds it (a
// let-go one read from its file a piece at a time), so the memo never holds the set, nor
// even one entry whole. Once an entry is in the memo file the set reads it from there: its
// bytes leave memory, and its file in the spill goes (the entry "moves": the set is on the
// disk once, and one entry twice, at every instant of the write).
wtMemoFeeds setMemoFeeds(wl3SharedSet& set, const std::vector<std::string>& all, const SetSpill* spill) {
  const auto text = [](std::string t) {
    auto held = std::make_shared<const std::string>(std::move(t));
    return wtMemoFeed{held->size(), [held](const std::function<void(std::string_view)>& put) { put(*held); }};
  };
  const auto inSpill = [spill](const fs::path& file) {
    std::error_code ec;
    return spill && fs::is_regular_file(fs::symlink_status(file, ec));
  };
  const auto dropFile = [](const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);  // one that stays goes with the spill
  };
  wtMemoFeeds out;
  out.emplace("name", text(set.name));
  std::string names;
  for (const auto& n : all) names += n + "\n";
  out.emplace("names", text(std::move(names)));
  for (const auto& entry : set.files) {
    const std::string n = entry.first;
    const fs::path spilled = spill ? spill->fileOf(n) : fs::path();
    wtMemoFeed feed{set.files.sizeOf(n),
                    [&set, n](const std::function<void(std::string_view)>& put) { set.files.feed(n, put); }};
    feed.moves = inSpill(spilled);
    feed.written = [&set, n, spilled, dropFile](const wtMemoPlace& place, const std::shared_ptr<const wtOpenFile>& file) {
      set.files.readFromFile(file, n, place.at, place.size, place.fnv);
      if (!spilled.empty()) dropFile(spilled);
    };
    out.emplace(std::string(kFileKey) + n, std::move(feed));
  }
  for (const auto& [n, pic] : set.src) {
    wtPicture head;  // the size alone: the entry's first bytes
    head.W = pic.W;
    head.H = pic.H;
    const std::string first = wtMemoPictureBytes(head);
    const std::string name = n;
    const fs::path spilled = spill ? spill->pictureOf(n) : fs::path();
    wtMemoFeed feed{first.size() + size_t(std::max(pic.W, 0)) * size_t(std::max(pic.H, 0)) * 4,
                    [&set, first, name](const std::function<void(std::string_view)>& put) {
                      put(first);
                      set.src.feed(name, put);
                    }};
    feed.moves = inSpill(spilled);
    feed.written = [&set, name, spilled, dropFile](const wtMemoPlace& place,
                                                  const std::shared_ptr<const wtOpenFile>& file) {
      set.src.readFromFile(file, name, place.at, place.size, kMemoPictureHead, place.fnv);
      if (!spilled.empty()) dropFile(spilled);
    };
    out.emplace(std::string(kPictureKey) + n, std::move(feed));
  }
  return out;
}

// The names of memo entries of a set, in the order they were added; nullopt when the
// entry is missing or not whole lines.
std::optional<std::vector<std::string>> setMemoNames(const wtFiles& memo) {
  const auto names = memo.find("names");
  if (names == memo.end()) return std::nullopt;
  std::vector<std::string> all;
  for (size_t at = 0; at < names->second.size();) {
    const size_t end = names->second.find('\n', at);
    if (end == std::string::npos) return std::nullopt;
    all.push_back(names->second.substr(at, end - at));
    at = end + 1;
  }
  return all;
}

// Whether memo entries are a whole set: a name, the names, files and pictures and
// nothing else, each picture of the right size and beside its file, and the name the
// hash of the files under the names (the name the set folder gets is the judge).
bool setMemoWhole(const wtFiles& memo) {
  const auto name = memo.find("name");
  const auto all = setMemoNames(memo);
  if (name == memo.end() || !all) return false;
  for (const auto& [key, bytes] : memo) {
    const std::string_view k = key;
    if (k == "name" || k == "names" || k.starts_with(kFileKey)) continue;
    if (!k.starts_with(kPictureKey)) return false;
    const std::string n(k.substr(kPictureKey.size()));
    if (!memo.count(std::string(kFileKey) + n)) return false;
    if (!wtMemoPictureWhole(bytes)) return false;
  }
  return wl3SetNameOf([&](const std::string& n) -> const std::string* {
           const auto it = memo.find(std::string(kFileKey) + n);
           return it == memo.end() ? nullptr : &it->second;
         },
                      *all) == name->second;
}

// The set from memo entries that setMemoWhole found whole.
std::shared_ptr<wl3SharedSet> setFromMemo(wtFiles memo) {
  auto set = std::make_shared<wl3SharedSet>();
  set->name = memo["name"];
  memo.erase("name");
  memo.erase("names");
  while (!memo.empty()) {
    auto it = memo.begin();
    const std::string_view key = it->first;
    if (key.starts_with(kFileKey)) {
      set->files[std::string(key.substr(kFileKey.size()))] = std::move(it->second);
    } else if (auto pic = wtMemoPicture(it->second)) {
      set->src[std::string(key.substr(kPictureKey.size()))] = std::move(*pic);
    }
    memo.erase(it);
  }
  return set;
}

// The same for entries whose pictures were left in the memo file: each picture's size
// from its first bytes there.
bool setMemoWhole(const wtMemoKept& memo) {
  wtFiles view = memo.held;
  for (const auto& [key, place] : memo.left) {
    std::string head(kMemoPictureHead, '\0');
    if (!std::string_view(key).starts_with(kPictureKey) || !memo.file ||
        !memo.file->read(place.at, head.data(), std::min<uint64_t>(place.size, head.size())) ||
        !wtMemoPictureSizeOf(head, place.size))
      return false;
    view[key] = wtMemoPictureBytes(wtPicture{});  // a whole picture in the judge's eyes
  }
  return setMemoWhole(view);
}

// The set from memo entries that setMemoWhole found whole, the pictures left in the memo
// file read from there (the set holds the file open).
SharedSetPtr setFromMemo(wtMemoKept memo) {
  auto set = setFromMemo(std::move(memo.held));
  for (const auto& [key, place] : memo.left) {
    std::string head(kMemoPictureHead, '\0');
    if (!memo.file->read(place.at, head.data(), head.size())) throw wl3SetFileGone("the shared set's memo was cut short");
    const auto size = wtMemoPictureSizeOf(head, place.size);
    if (!size) throw wl3SetFileGone("the shared set's memo was changed");
    const std::string name(std::string_view(key).substr(kPictureKey.size()));
    wtPicture& pic = set->src[name];
    pic.W = size->first, pic.H = size->second;
    set->src.readFromFile(memo.file, name, place.at, place.size, kMemoPictureHead, place.fnv);
  }
  return set;
}

// The set's memo in a cache folder: its name and recipe (what makes the set besides the
// build: the names stored upside down and the extra sheets), the entries left in the file
// as it is read (the pictures) and the judge of a whole set. Every look for the set's
// memo takes them from here: the painting's, the prewarm's before it starts any painting,
// the check for a set finished elsewhere.
constexpr std::string_view kWholeSet = "whole-set";
std::string wholeSetRecipe() {
  std::string recipe = "shared set 1\nflipped";
  for (const auto& n : wl3FlipSet()) recipe += " " + n;
  recipe += "\nextra";
  for (const auto& n : wl3ExtraSheets()) recipe += " " + n;
  return recipe;
}
bool leftInMemo(std::string_view key) { return key.starts_with(kPictureKey); }
bool memoIsSet(const wtMemoKept& m) { return setMemoWhole(m); }

// The set read from the whole-set memo in dir; nullptr where that is not there whole.
SharedSetPtr setInCache(const fs::path& dir) {
  auto memo = wtSheetMemoLook(dir, kWholeSet, wholeSetRecipe(), leftInMemo, memoIsSet);
  return memo ? setFromMemo(std::move(*memo)) : nullptr;
}

// A painting's check between its groups: where the set's memo is now whole in the folder
// a finished set lands in (a painting apart's, moved in), it ends. A memo there found not
// whole (the torn one this painting replaces) is not read again until it changes.
void checkFinishedElsewhere() {
  const fs::path dir = finishedIn();
  const fs::path file = dir.empty() ? fs::path() : wtSheetMemoFile(dir, kWholeSet, wholeSetRecipe());
  struct stat sb {};
  if (file.empty() || ::stat(file.c_str(), &sb) != 0) return;
  static std::mutex mu;
  static FileSeen notWhole;
  const FileSeen now = seenOf(sb);
  {
    std::scoped_lock lk(mu);
    if (now == notWhole) return;
  }
  if (wtSheetMemoLook(dir, kWholeSet, wholeSetRecipe(), leftInMemo, memoIsSet))
    throw SetFinishedElsewhere("the shared set was painted elsewhere");
  std::scoped_lock lk(mu);
  notWhole = now;
}

// Whether a spill folder holds none of the set's files and pictures any more.
bool spillEmpty(const SetSpill& spill) {
  for (const char* kind : {"files", "pictures"}) {
    std::error_code ec;
    if (fs::directory_iterator(spill.dir / kind, ec) != fs::directory_iterator() && !ec) return false;
  }
  return true;
}

// The set through the program's cache folder where one is set: read back whole, or
// painted and stored there for the next process. Read back, its pictures stay in the
// memo file (a quarter of a GiB the process no longer holds at a tile's peak); a tile
// reads the few it uses from there.
SharedSetPtr buildOrReadSet(bool* inCache) {
  const fs::path dir = cacheDir();
  if (dir.empty()) {
    SharedSetPtr out;
    setpaint::run([&out] { out = buildSet().first; });
    return out;
  }
  // Painted, the set is in its spill folder (buildSet) and the memo is written from
  // there, entry by entry, each entry then read from the memo and gone from the spill:
  // the painted set is what this process goes on with, and a later start reads the memo.
  std::shared_ptr<wl3SharedSet> painted;
  std::shared_ptr<const SetSpill> spill;
  std::optional<wtMemoKept> memo;
  try {
    memo = wtSheetMemoFedLeavingIn(
        dir, kWholeSet, wholeSetRecipe(),
        [&painted, &spill] {
          std::vector<std::string> all;
          setpaint::run([&] { std::tie(painted, all) = buildSet(); });
          spill = std::static_pointer_cast<const SetSpill>(painted->keep);
          return setMemoFeeds(*painted, all, spill.get());
        },
        wtMemoKeep::thisBuild, leftInMemo, memoIsSet, inCache,
        // The memos of what only the set holds go, and are not kept where the whole set
        // does not fit: a later start reads the whole set instead. The decoration's and the
        // streets' stay, their stages read those at every start.
        {"set", "city", "material", "building", "land", "surface"});
  } catch (const SetFinishedElsewhere&) {
    if (SharedSetPtr set = setInCache(finishedIn())) {
      if (inCache) *inCache = true;
      return set;
    }
    throw;
  }
  if (memo) return setFromMemo(std::move(*memo));
  // The memo holds every entry (or the disk had room for none of it): the spill goes
  // once it holds nothing the set reads.
  if (spill && spillEmpty(*spill)) painted->keep.reset();
  return painted;
}
}  // namespace

SharedSetPtr wl3SetOfMemo(wtFiles entries) {
  if (!setMemoWhole(entries)) return nullptr;
  return setFromMemo(std::move(entries));
}

void wl3SharedCacheIn(const fs::path& dir, const fs::path& first) {
  {
    std::scoped_lock lk(setCache().mu);
    setCache().dir = dir;
    setCache().first = first;
  }
  if (!dir.empty()) wtSheetMemoReadsFirst(dir, first);
}

fs::path wl3SharedCacheDir() { return cacheDir(); }

fs::path wl3SetMemoFile(const fs::path& dir) { return wtSheetMemoFile(dir, kWholeSet, wholeSetRecipe()); }

namespace {
// With the set in the cache folder, the process holds it for this long after it was last
// asked for: the tiles that follow one another share one reading, and an idle program
// gives the memory back.
struct Keeper {
  std::mutex mu;
  std::condition_variable cv;
  std::chrono::steady_clock::duration keep = std::chrono::seconds(20);
  SharedSetPtr held;
  std::chrono::steady_clock::time_point until;
  bool running = false;
  int lettingGo = 0;  // tasks that took their set and have not dropped it yet
};
Keeper& keeper() {
  static auto* k = new Keeper;  // never destroyed: its task may wait while the process exits
  return *k;
}
void keepAWhile(SharedSetPtr set) {
  auto& k = keeper();
  std::scoped_lock lk(k.mu);
  k.held = std::move(set);
  k.until = std::chrono::steady_clock::now() + k.keep;
  if (k.running) return;
  k.running = true;
  std::thread([] {
    auto& k = keeper();
    std::unique_lock lk(k.mu);
    while (k.held && std::chrono::steady_clock::now() < k.until) k.cv.wait_until(lk, k.until);
    SharedSetPtr last = std::move(k.held);
    k.running = false;
    ++k.lettingGo;
    lk.unlock();
    if (last.use_count() == 1) {  // the last holder: its pages go back now
      last.reset();
      returnIdleMemory(SIZE_MAX);
    }
    last.reset();
    lk.lock();
    --k.lettingGo;
    k.cv.notify_all();
  }).detach();
}

// The process's set, made under the build mutex: held, read back from the cache folder,
// or (with mayPaint) painted; nullptr where it would have to be painted (or none is made).
// A caller other than the prewarm first stops any painting of the prewarm not yet started
// and ends a child painting apart (setpaint::aTileAsks); one that finds the build mutex
// taken raises a painting below the game it waits for (setpaint::buildBusy).
SharedSetPtr makeSet(bool mayPaint) {
  auto& s = st();
  setpaint::aTileAsks();
  std::unique_lock build(s.buildMu, std::try_to_lock);
  if (!build) {
    setpaint::buildBusy();
    build.lock();
  }
  {
    std::scoped_lock lk(s.folderMu);
    if (s.built && (s.set || s.setName.empty())) return s.set;  // held, or none made
  }
  if (s.built)
    if (SharedSetPtr held = s.inUse.lock()) {
      keepAWhile(held);
      return held;
    }
  // The first call; or the set was let go and is read back from the cache folder (a
  // cache that lost it meanwhile paints it again, to the same bytes).
  bool inCache = false;
  SharedSetPtr set;
  if (!mayPaint) {
    const fs::path dir = cacheDir();
    set = dir.empty() ? nullptr : setInCache(dir);
    if (!set) return nullptr;
    inCache = true;
    s.built = true;
    s.started.store(true, std::memory_order_release);
  } else {
    s.built = true;  // a failed build is not tried again: the process goes on without a set
    s.started.store(true, std::memory_order_release);
    try {
      set = buildOrReadSet(&inCache);
    } catch (...) {
      if (setpaint::handedOver()) s.built = false;  // the waiting tile paints the set
      throw;
    }
    // Painting the set freed far more than the set keeps: give those pages back before
    // the tile that waited for it takes its own peak.
    returnIdleMemory(SIZE_MAX);
  }
  std::scoped_lock lk(s.folderMu);
  s.setName = set ? set->name : "";
  if (set && inCache) {
    s.inUse = set;
    keepAWhile(set);
  } else {
    s.set = set;
  }
  return set;
}
}  // namespace

// The set the stages get through wl3SharedSheets (kit/shared_sets.h).
SharedSetPtr wl3BuildSharedSheets() { return makeSet(true); }

bool wl3SetReadyWithoutPainting() { return makeSet(false) != nullptr; }

bool wl3SetStarted() { return st().started.load(std::memory_order_acquire); }

void wl3SetInCache() { st().started.store(true, std::memory_order_release); }

// The stages ask for the set through the kit's hooks, which this builder fills.
void wl3InstallSharedSheets() {
  wl3SharedSheetsHook() = wl3BuildSharedSheets;
  wl3SharedSheetsMadeHook() = [] {
    return st().started.load(std::memory_order_acquire) ? wl3BuildSharedSheets() : nullptr;
  };
}

bool wl3SharedDone(const fs::path& setFolder) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(setFolder / "done.txt", ec));
}

namespace {
// The process lets go of a set whose files can't be read back (its folder was changed
// under it): the next caller makes the set again, from the cache folder or by painting.
void forgetSet(const SharedSetPtr& set) {
  auto& s = st();
  std::scoped_lock lk(s.buildMu, s.folderMu);
  if (s.set == set) s.set.reset();
  if (s.inUse.lock() == set) s.inUse.reset();
  {
    std::scoped_lock lk2(keeper().mu);
    if (keeper().held == set) keeper().held.reset();
    keeper().cv.notify_all();
  }
  s.built = false;
}

// The set's files are read from the folder, just checked, from now on; where the bytes
// were still held, their pages go back at once.
void letBytesGo(const wl3SharedSet& set, const fs::path& folder) {
  const bool held = set.files.held();
  set.files.readFrom(folder);
  if (held) returnIdleMemory(SIZE_MAX);
}

wl3SeenFiles& seenIn(const fs::path& folder) {
  return st().seen[folder.lexically_normal().string()];
}

// The record of a set folder's stats that the checks found right, kept in the folder
// beside its done.txt ("seen.txt"), so that a later process's first check of the folder
// takes each file whose stat is still the one recorded on that stat and hashes only the
// rest. It lives in the folder, not in the cache folder: it goes with the folder, whether
// a sweep of g3 or of old sets removes it or a new copy of the set is moved over it, and
// nothing recorded outlives the files it speaks of. It names the set and the folder's own
// device and inode, and each entry the file's mark (size, hash) beside its stat (size,
// modification and change time in ns, inode, device): it vouches for no other folder (a
// copy or another g3 folder has other inodes), no other set name (a folder renamed keeps
// its inode, not its name) and no other bytes. Its last line is the hash of all before
// it; a record that does not read whole (cut short, of another version, set or folder, an
// entry not of the set or twice, larger than the set's entries can be) is not read at all:
// every file is hashed, as with none.
// On a busy machine: the first check of a process costs a stat per file and one read of a
// small file (under a hundred bytes a file), not a hash of the set; the record is written again (atomically, not waited for)
// only when what it says changed, never while nothing changed. On a small disk: a record
// that can't be written (full, read-only) is no error and is not tried again until what
// it would say changes; the next start hashes. After a power cut: the record is the old
// one, the new one or refused by its last line; and it vouches only for stats whose
// change time is a minute older than its writing, past the system's write-back delay, so
// the bytes it speaks of are on the disk as a rule and not only in memory (a file written
// since has another change time or inode). On a second start: an unchanged folder is
// taken on its stats; a file changed since, whatever its size and modification time say,
// has another change time (or inode) and is hashed and written again where it is wrong.
constexpr std::string_view kSeenRecord = "seen.txt";
constexpr std::string_view kSeenHead = "Ostrevane Vorn: shared textures seen 1\n";

// Whether a stat kept may go into the record (see above): its change time is a minute
// older than now.
bool seenToRecord(const FileSeen& f) { return changedBefore(f, std::chrono::minutes(1)); }

// The record's lines, one way for its writer and its reader: the head (version, set,
// folder), an entry, and the check of all before it.
std::string seenHead(const std::string& name, std::pair<uint64_t, uint64_t> folder) {
  return std::string(kSeenHead) + fmt::format("set {}\nfolder {} {}\n", name, folder.first, folder.second);
}
std::string seenEntry(const FileSeen& f, uint64_t hash, std::string_view name) {
  return fmt::format("{} {:x} {} {} {} {} {}", f.size, hash, f.mtime, f.ctime, f.ino, f.dev, name);
}
std::string seenCheck(std::string_view before) { return fmt::format("check {:x}\n", fnv1a64(before)); }

// The folder's own device and inode; nullopt where it can't be had.
std::optional<std::pair<uint64_t, uint64_t>> folderId(const fs::path& folder) {
  struct stat sb {};
  if (::stat(folder.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) return std::nullopt;
  return std::pair{uint64_t(sb.st_dev), uint64_t(sb.st_ino)};
}

// Reads a whole number of a record's line at `at`, and the one space after it (none at
// the line's end).
template <class T>
bool recordNumber(std::string_view line, size_t& at, T& v, int base = 10) {
  const char* end = line.data() + line.size();
  const auto [p, ec] = std::from_chars(line.data() + at, end, v, base);
  if (ec != std::errc() || p == line.data() + at) return false;
  at = size_t(p - line.data());
  if (at < line.size()) {
    if (line[at] != ' ') return false;
    ++at;
  }
  return true;
}

// The stats the folder's record holds for the set's files; nullopt where it does not read
// whole for this folder and set (wl3SeenRecordRead). It is read up to a bound that its
// entries for the set's files can reach.
std::optional<wl3SeenFiles> readSeenRecord(const fs::path& folder, const std::string& name,
                                           const wtSetFiles::Marks& marks, std::string& text) {
  const auto id = folderId(folder);
  if (!id) return std::nullopt;
  size_t cap = 256 + name.size();
  for (const auto& [n, mark] : marks) cap += n.size() + 128;
  RegularRead r = readRegularFile(folder / kSeenRecord, cap);
  if (r.outcome != ReadOutcome::ok) return std::nullopt;
  auto seen = wl3SeenRecordRead(r.data, name, *id, marks);
  if (seen) text = std::move(r.data);
  return seen;
}

// At the folder's first check in the process, its record's stats become the stats seen
// (where it reads whole); nothing where the process looked for it already.
void takeSeenRecord(const fs::path& folder, const wtSetFiles::Marks& marks) {
  auto& s = st();
  const std::string key = folder.lexically_normal().string();
  if (s.recorded.count(key)) return;
  std::string text;
  auto got = readSeenRecord(folder, folder.filename().string(), marks, text);
  s.recorded[key] = std::move(text);
  if (got) seenIn(folder) = std::move(*got);
}

// Writes the folder's record again where what it would say changed. A write that fails
// is no error (the next start hashes), and is not tried again until what it would say
// changes.
void keepSeenRecord(const fs::path& folder, const wtSetFiles::Marks& marks) {
  auto& s = st();
  const auto id = folderId(folder);
  if (!id || marks.count(std::string(kSeenRecord))) return;  // (never over a file of the set)
  const std::string key = folder.lexically_normal().string();
  wl3SeenFiles recordable;
  for (const auto& [n, f] : seenIn(folder))
    if (marks.count(n) && !n.empty() && n.find('\n') == std::string::npos && seenToRecord(f)) recordable.emplace(n, f);
  const size_t entries = recordable.size();
  std::string text = wl3SeenRecordText(folder.filename().string(), *id, recordable, marks);
  std::string& was = s.recorded[key];
  if (text == was || (was.empty() && entries == 0)) return;  // a record of nothing only over one that said more
  was = text;
  try {
    removeOrphanAtomicTemps(folder);  // what a killed write of the record left
    writeFileAtomic(folder / kSeenRecord, text, fs::perms(0644), false);
  } catch (const std::exception&) {
    // no record: the next start hashes the folder
  }
}

// Whether the file holds the bytes of its mark: a regular file (no link) of the mark's
// size whose stat is the one seen when its bytes were last found right, or whose bytes
// hash to the mark (its stat is then noted).
bool fileRight(const fs::path& file, const std::pair<size_t, uint64_t>& mark, std::optional<FileSeen>& seen) {
  struct stat sb {};
  if (lstatSeen(file, sb) != 0 || !S_ISREG(sb.st_mode) || size_t(sb.st_size) != mark.first) return false;
  if (seen && *seen == seenOf(sb)) return true;
  seen.reset();
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (auto& hashed = st().hashed) hashed->push_back(file.filename().string());
  bool ok = fstatSeen(fd, file, sb) == 0 && S_ISREG(sb.st_mode) && size_t(sb.st_size) == mark.first;
  const FileSeen now = seenOf(sb);
  uint64_t h = kFnv1a64Basis;
  size_t got = 0;
  std::string buf(size_t(1) << 20, '\0');
  while (ok) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    h = fnv1a64(std::string_view(buf.data(), size_t(n)), h);
    got += size_t(n);
  }
  ::close(fd);
  ok = ok && got == mark.first && h == mark.second;
  if (ok && seenToKeep(now)) seen = now;
  return ok;
}

// The set's files that the folder does not hold right (missing, of another size, other
// bytes). A file whose stat has not changed since it was last found right, in this
// process or (through the folder's record) an earlier one, is taken on its stat; every
// other file is hashed.
std::vector<std::string> damagedIn(const fs::path& folder, const wtSetFiles::Marks& marks) {
  takeSeenRecord(folder, marks);
  auto& seen = seenIn(folder);
  std::vector<std::string> damaged;
  for (const auto& [name, mark] : marks) {
    std::optional<FileSeen> was;
    if (const auto it = seen.find(name); it != seen.end()) was = it->second;
    if (fileRight(folder / wl3SetFileName(name), mark, was)) {
      if (was) seen[name] = *was;
      else seen.erase(name);
    } else {
      seen.erase(name);
      damaged.push_back(name);
    }
  }
  return damaged;
}

// Notes the stats of files the set just wrote into the folder, their bytes the set's,
// where the rule of seenToKeep allows (as a rule it does not: they were just written).
void noteWritten(const fs::path& folder, const std::vector<std::string>& names) {
  auto& seen = seenIn(folder);
  for (const auto& name : names) {
    struct stat sb {};
    if (lstatSeen(folder / wl3SetFileName(name), sb) == 0 && S_ISREG(sb.st_mode) && seenToKeep(seenOf(sb)))
      seen[name] = seenOf(sb);
    else
      seen.erase(name);
  }
}

// Writes the named files into the folder again from the bytes the set made; whatever
// took a file's place (a folder, a link) goes first.
void writeAgain(const fs::path& folder, const wl3SharedSet& set, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    const fs::path file = folder / wl3SetFileName(name);
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) fs::remove_all(file, ec);
    // From the set's own copy (held, its spill or its memo), which no one else writes: the
    // folder it reads from may be the one changed.
    wtWriteFile(file, set.files.copyBytes(name));
  }
  noteWritten(folder, names);
}

std::vector<std::string> namesOf(const wtFiles& files) {
  std::vector<std::string> names;
  for (const auto& entry : files) names.push_back(entry.first);
  return names;
}

SharedSetPtr ensureSharedOnce(const fs::path& g3) {
  auto set = wl3SharedSheets();
  if (!set || set->files.empty()) throw Error("no shared sheets");
  auto& s = st();
  fs::path target = g3 / set->name;
  std::scoped_lock lk(s.folderMu);
  s.curName = set->name;
  if (s.markedName != set->name) {
    s.marks = std::make_shared<const wtSetFiles::Marks>(set->files.marks());
    s.markedName = set->name;
  }
  // A complete folder is the set's only when each file is: one changed under it is
  // written again before any tile names it. The set's files are read from the folder
  // just checked (the process keeps their names, sizes and hashes only).
  if (wl3SharedDone(target)) {
    const std::vector<std::string> damaged = damagedIn(target, *s.marks);
    if (!damaged.empty()) {
      // The bytes went to a folder: the set is made again to hold them (the caller).
      for (const auto& name : damaged)
        if (!set->files.hasCopy(name))
          throw wl3SetFileGone("the shared sheet file " + wl3SetFileName(name) + " is not the one the set made");
      writeAgain(target, *set, damaged);
      shell::logf("World: the shared textures in {} were changed or removed; {} of their files were written again",
                  target.string(), damaged.size());
    }
    keepSeenRecord(target, *s.marks);
    letBytesGo(*set, target);
    return set;
  }
  fs::create_directories(g3);
  // A folder the disk has no room for is not begun: its write would fill the disk to the
  // last byte before it failed, for the tile's own files and everything else on it.
  uint64_t bytes = 0;
  for (const auto& entry : set->files) bytes += set->files.sizeOf(entry.first);
  if (const auto room = wtRoomOf(g3); room && room->available < bytes)
    throw Error(fmt::format("no room on the disk of {} for the shared textures", g3.string()));
  const fs::path build = wtBuildFolder(target);
  writeSetInto(build, *set, kSharedDone);
  if (!moveInto(build, target)) {
    std::error_code ec;
    fs::remove_all(build, ec);
    fs::remove_all(target, ec);
    writeSetInto(target, *set, kSharedDone);
  }
  seenIn(target).clear();
  s.recorded[target.lexically_normal().string()].clear();  // a new folder: no record in it
  noteWritten(target, namesOf(set->files));
  keepSeenRecord(target, *s.marks);  // as a rule nothing yet: the files were just written
  letBytesGo(*set, target);
  return set;
}
}  // namespace

SharedSetPtr wl3EnsureShared(const fs::path& g3) {
  try {
    return ensureSharedOnce(g3);
  } catch (const wl3SetFileGone&) {
    // Made again, the set holds its bytes until its next complete folder.
    forgetSet(wl3SharedSheets());
    return ensureSharedOnce(g3);
  }
}

void wl3SharedUnusable(const fs::path& g3, std::string_view why) {
  static std::mutex mu;
  static std::set<std::string> said;
  {
    std::scoped_lock lk(mu);
    if (!said.insert(g3.lexically_normal().string()).second) return;
  }
  shell::logf("World: the shared textures in {} can't be made whole ({}); the tiles there carry their own textures",
              g3.string(), oneLine(why));
}

std::string wl3SharedOf(std::string_view xml) {
  constexpr std::string_view key = " shared=\"";
  auto a = xml.find(key);
  if (a == std::string_view::npos) return "";
  a += key.size();
  auto b = xml.find('"', a);
  if (b == std::string_view::npos) return "";
  auto name = xml.substr(a, b - a);
  if (!startsWith(name, "_s3_") && !startsWith(name, "_s3u_")) return "";
  if (name.find_first_of("/\\.") != std::string_view::npos) return "";
  return std::string(name);
}

int wl3SharedSweep(const fs::path& g3) {
  std::error_code ec;
  auto rootSt = fs::symlink_status(g3, ec);
  if (ec || !fs::is_directory(rootSt)) return 0;
  std::vector<fs::path> cands;
  std::set<std::string> used;
  auto& s = st();
  std::string ultra = wu3Cur();
  std::scoped_lock lk(s.folderMu);
  fs::directory_iterator it(g3, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    auto es = it->symlink_status(e2);
    if (e2 || !fs::is_directory(es) || fs::is_symlink(es)) continue;  // links are never entered
    auto name = it->path().filename().string();
    if (startsWith(name, "_s3_") || startsWith(name, "_s3u_")) {
      cands.push_back(it->path());
      continue;
    }
    auto xmlSt = fs::symlink_status(it->path() / "tile.xml", e2);
    if (e2 || !fs::is_regular_file(xmlSt)) continue;
    try {
      auto n = wl3SharedOf(wtReadFileRetry(it->path() / "tile.xml"));
      if (!n.empty()) used.insert(n);
    } catch (const std::exception&) {
      // an unreadable tile.xml names nothing
    }
  }
  int removed = 0;
  for (auto& c : cands) {
    auto name = c.filename().string();
    if (name.find(".build") != std::string::npos) {
      std::error_code e2;
      auto t = fs::last_write_time(c, e2);
      if (e2 || wtBuildUnderWay(name, fileTimeToSystem(t))) continue;
    } else if (name == s.curName || (!ultra.empty() && name == ultra) || used.count(name)) {
      continue;
    }
    std::error_code e2;
    fs::remove_all(c, e2);
    if (!e2) ++removed;
  }
  return removed;
}

namespace {
std::string ultraNameFor(std::string_view n) {
  if (n.empty()) return "";
  if (startsWith(n, "_s3_")) n.remove_prefix(4);
  return fmt::format("{}{}r{}", "_s3u_", n, 3);
}
}  // namespace

std::string wu3NameOf(const SharedSetPtr& set) { return set ? ultraNameFor(set->name) : ""; }

namespace {
// The Ultra name of the set built, without building it or reading it back.
std::string ultraNameNoBuild() {
  std::scoped_lock lk(st().folderMu);
  return ultraNameFor(st().setName);
}
}  // namespace

bool wu3Ready(const fs::path& g3) {
  // Answers at once: before the set exists no Ultra folder can be ready (wu3Build makes both).
  auto n = ultraNameNoBuild();
  return !n.empty() && wl3SharedDone(g3 / n);
}

bool wu3Want(const fs::path& g3) {
  auto& s = st();
  if (wu3Ready(g3)) {
    auto name = ultraNameNoBuild();  // before the Ultra mutex: the folder mutex comes first
    std::scoped_lock lk(s.ultraMu);
    s.ultraCur = name;
    return true;
  }
  std::scoped_lock lk(s.ultraMu);
  std::string key = g3.lexically_normal().generic_string();
  if (s.ultraBuilding.count(key)) return false;
  if (auto f = s.ultraFailed.find(key); f != s.ultraFailed.end() && Clock::now() - f->second < std::chrono::minutes(10))
    return false;
  s.ultraBuilding.insert(key);
  ++s.ultraRunning;
  std::thread([g3, key] {
    bool ok = true;
    try {
      wu3Build(g3);
    } catch (const std::exception&) {
      ok = false;
    }
    auto& s2 = st();
    std::scoped_lock lk2(s2.ultraMu);
    s2.ultraBuilding.erase(key);
    if (!ok) s2.ultraFailed[key] = Clock::now();
    --s2.ultraRunning;
    s2.ultraCv.notify_all();
  }).detach();
  return false;
}

void wu3Wait() {
  auto& s = st();
  std::unique_lock lk(s.ultraMu);
  s.ultraCv.wait(lk, [&] { return s.ultraRunning == 0; });
}

namespace {
// Whether the Ultra folder holds a file for each of the set's names (its finer sheets
// have no marks here, so the names are what is checked), under the folder mutex. One
// that lost a file is made again: its done.txt goes, so the next wish for it builds it.
template <class Names>
bool ultraWholeLocked(const fs::path& folder, const Names& names) {
  if (!wl3SharedDone(folder)) return false;
  for (const auto& entry : names) {
    struct stat sb {};
    if (::lstat((folder / wl3SetFileName(entry.first)).c_str(), &sb) == 0 && S_ISREG(sb.st_mode)) continue;
    std::error_code ec;
    fs::remove(folder / "done.txt", ec);
    shell::logf("World: the Ultra textures in {} lost {}; they are made again", folder.string(),
                wl3SetFileName(entry.first));
    return false;
  }
  return true;
}
bool ultraWhole(const fs::path& folder, const wl3SharedSet& set) {
  std::scoped_lock lk(st().folderMu);
  return ultraWholeLocked(folder, set.files);
}
}  // namespace

bool wl3SharedWhole(const fs::path& setFolder) {
  if (!wl3SharedDone(setFolder)) return false;
  auto& s = st();
  std::scoped_lock lk(s.folderMu);
  if (!s.marks) return true;  // no set known yet: its done.txt is all there is to go by
  const std::string name = setFolder.filename().string();
  if (name == s.markedName) {
    const bool whole = damagedIn(setFolder, *s.marks).empty();
    keepSeenRecord(setFolder, *s.marks);
    return whole;
  }
  if (name == ultraNameFor(s.markedName)) return ultraWholeLocked(setFolder, *s.marks);
  return true;  // another program's set: nothing known of its files
}

wu3Use wu3Shared(int detail, const std::map<std::string, std::string>& baseTex, const fs::path& g3) {
  auto u = baseTex.find("_ultra");
  const bool ultra = detail >= 3 && u != baseTex.end() && u->second == "1" && wu3Ready(g3);
  // Also under an Ultra tile the set's files are read from the ordinary folder (the Ultra
  // build made it): it is checked as for any tile.
  auto set = wl3EnsureShared(g3);
  if (ultra && ultraWhole(g3 / wu3NameOf(set), *set)) {
    wu3Use use{set, wu3NameOf(set)};
    std::scoped_lock lk(st().ultraMu);
    st().ultraCur = use.name;
    return use;
  }
  return {set, set->name};
}

void wl3SharedCheck(const fs::path& g3, const wl3SharedSet& set, const std::string& named) {
  {
    std::scoped_lock lk(st().folderMu);
    if (set.name.empty() || set.name != st().setName) return;  // not the process's set
  }
  const bool ultra = named == ultraNameFor(set.name);
  if (!ultra && named != set.name) return;  // the folder of no set of this process
  const SharedSetPtr made = wl3EnsureShared(g3);
  if (ultra && !ultraWhole(g3 / named, *made))
    throw Error("the Ultra textures this tile names were removed while it was built");
}

std::string wu3Cur() {
  std::scoped_lock lk(st().ultraMu);
  return st().ultraCur;
}

std::vector<wu3Job> wu3Jobs() {
  std::vector<wu3Job> jobs;
  for (auto& sheet : wm3OwnSheets(2)) {
    const auto& n = sheet.name;
    if (n == "m3_paintw" || n == "m3_painty" || n == "m3_asph_a" || n == "m3_asph_b" || startsWith(n, "m3_roof_"))
      jobs.push_back({n, [sheet] { return wm3Encode(sheet, sheet.make()); }});
  }
  return jobs;
}

namespace {
void buildUltra(const fs::path& g3) {
  auto set = wl3EnsureShared(g3);
  auto start = Clock::now();
  fs::path target = g3 / wu3NameOf(set);
  if (wl3SharedDone(target)) return;
  const fs::path build = wtBuildFolder(target);
  fs::create_directories(build);
  fs::permissions(build, fs::perms(0755));
  std::set<std::string> written;
  try {
    for (auto& job : wu3Jobs()) {
      auto files = job.run();
      for (auto& [name, bytes] : files) {
        if (!set->files.count(name)) continue;
        wtWriteFile(build / wl3SetFileName(name), bytes);
        written.insert(name);
      }
    }
    for (const auto& entry : set->files)
      if (!written.count(entry.first)) wtWriteFile(build / wl3SetFileName(entry.first), set->files.bytes(entry.first));
    wtWriteFile(build / "done.txt",
                fmt::format("Ostrevane Vorn: shared Real world textures, Ultra ({})\n", goDuration(Clock::now() - start)));
  } catch (...) {
    std::error_code ec;
    fs::remove_all(build, ec);
    throw;
  }
  std::scoped_lock lk(st().folderMu);
  for (int i = 1; i <= 5; ++i) {
    std::error_code ec;
    fs::remove_all(target, ec);
    fs::rename(build, target, ec);
    if (!ec) {
      std::scoped_lock lk2(st().ultraMu);
      st().ultraCur = target.filename().string();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200 * i));
  }
  std::error_code ec;
  fs::remove_all(build, ec);
  throw Error("couldn't move the Ultra folder into place");
}
}  // namespace

void wu3Build(const fs::path& g3) {
  try {
    buildUltra(g3);
  } catch (const wl3SetFileGone&) {
    // A file of the set changed under the build: made once more, the ordinary folder is
    // checked again first (and made whole).
    buildUltra(g3);
  }
}

std::string wl3SeenRecordText(const std::string& name, std::pair<uint64_t, uint64_t> folder, const wl3SeenFiles& seen,
                              const wtSetFiles::Marks& marks) {
  std::string text = seenHead(name, folder);
  for (const auto& [n, f] : seen)
    if (const auto mark = marks.find(n); mark != marks.end()) text += seenEntry(f, mark->second.second, n) + "\n";
  return text + seenCheck(text);
}

std::optional<wl3SeenFiles> wl3SeenRecordRead(std::string_view all, const std::string& name,
                                              std::pair<uint64_t, uint64_t> folder, const wtSetFiles::Marks& marks) {
  const size_t last = all.size() < 2 ? std::string_view::npos : all.rfind('\n', all.size() - 2);
  if (all.empty() || all.back() != '\n' || last == std::string_view::npos) return std::nullopt;
  if (all.substr(last + 1) != seenCheck(all.substr(0, last + 1))) return std::nullopt;
  const std::string_view body = all.substr(0, last + 1);
  const std::string head = seenHead(name, folder);
  if (!body.starts_with(head)) return std::nullopt;
  wl3SeenFiles seen;
  for (size_t at = head.size(); at < body.size();) {
    const size_t end = body.find('\n', at);
    const std::string_view line = body.substr(at, end - at);
    at = end + 1;
    FileSeen f;
    uint64_t hash = 0;
    size_t i = 0;
    if (!recordNumber(line, i, f.size) || !recordNumber(line, i, hash, 16) || !recordNumber(line, i, f.mtime) ||
        !recordNumber(line, i, f.ctime) || !recordNumber(line, i, f.ino) || !recordNumber(line, i, f.dev) ||
        i >= line.size())
      return std::nullopt;
    const std::string n(line.substr(i));
    const auto mark = marks.find(n);
    // Each entry of a file of the set at its mark, once, in the order of the names, each
    // number as the writer writes it: one way to write each record.
    if (mark == marks.end() || mark->second.first != f.size || mark->second.second != hash ||
        (!seen.empty() && !(seen.rbegin()->first < n)) ||
        line != seenEntry(f, hash, n))
      return std::nullopt;
    seen.emplace_hint(seen.end(), n, f);
  }
  return seen;
}

void wl3SharedFileClockForTest(std::function<void(const fs::path&, struct stat&)> stats,
                               std::function<std::chrono::system_clock::time_point()> now) {
  statsSeam() = std::move(stats);
  checkClockSeam() = std::move(now);
}

void wl3SetBatchEncodeForTest(std::function<void(const wtPictures&)> seen) { batchEncodeSeam() = std::move(seen); }

std::vector<std::string> wl3SharedHashedForTest() {
  std::scoped_lock lk(st().folderMu);
  return std::exchange(st().hashed, std::vector<std::string>{}).value_or(std::vector<std::string>{});
}

void wl3SharedKeeperDoneForTest() {
  auto& k = keeper();
  std::unique_lock lk(k.mu);
  k.cv.wait(lk, [&] { return !k.held && !k.running && k.lettingGo == 0; });
}

void wl3SharedKeepForTest(std::chrono::steady_clock::duration d) {
  std::scoped_lock lk(keeper().mu);
  keeper().keep = d;
}

void wl3SharedResetForTest() {
  wu3Wait();
  setpaint::forgetTileForTest();
  auto& s = st();
  std::scoped_lock lk(s.buildMu, s.folderMu, s.ultraMu);
  s.built = false;
  s.started.store(false);
  s.set.reset();
  s.inUse.reset();
  s.setName.clear();
  {
    std::scoped_lock lk2(keeper().mu);
    keeper().held.reset();
    keeper().cv.notify_all();
  }
  s.curName.clear();
  s.seen.clear();
  s.recorded.clear();
  s.hashed.reset();
  s.markedName.clear();
  s.marks.reset();
  s.ultraCur.clear();
  s.ultraBuilding.clear();
  s.ultraFailed.clear();
}
}  // namespace ov::tile
