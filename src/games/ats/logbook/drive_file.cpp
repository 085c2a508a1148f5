/*
 * Turns truck telemetry into a driving record and answers requests about it. A tick copies the
 * newest telemetry out of the connector's state, folds it into one in-memory record guarded by
 * driveMu, and then saves that record if it has changed and a save is due. Trail points bypass the
 * record and are appended straight to their own file, while speed windows stay in memory and start
 * empty after a restart. Functions ending in Locked expect the caller to hold driveMu. The request
 * functions work on copies or on the trail files, so they build their JSON without holding that
 * lock.
 */
#include "games/ats/logbook/drive_file.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <deque>
#include <map>
#include <fmt/format.h>
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/logbook/trips.h"
#include "games/ats/more_kinds.h"
#include "games/ats/phone_req.h"
namespace ov::ats {
using nlohmann::json;
namespace {
struct DriveData {
  bool loaded = false, changed = false;
  // The folder this record belongs to; driveLoadLocked starts a new record when the data folder
  // differs.
  fs::path dir;
  int64_t lastSave = 0;
  // Whether a save was attempted since loading. Until then the first change is written without the
  // 60-second wait.
  bool saved = false;
  std::vector<atsFuelDay> fuel;
  std::map<std::string, atsTruckOdo> trucks;
  // The window still being filled. It moves to samples only when a sample from another window
  // arrives.
  int64_t winStart = 0, winCount = 0;
  double winTop = 0, winLimit = 0;
  std::deque<atsSpeedSample> samples;
  // Time and place of the last trail point; trailT 0 means none since loading, so the next usable
  // position is due at once.
  int64_t trailT = 0;
  double trailX = 0, trailZ = 0;
  // The last positive odometer reading and the fuel level that came with it; 0 means there is
  // nothing to compare with yet.
  double lastOdo = 0, lastFuel = 0;
};
std::mutex driveMu;
DriveData drive;

double driveFinite(double v) { return std::isfinite(v) ? v : 0; }

int driveLooks = 0;  // under driveMu

void driveLoadLocked() {
  ++driveLooks;
  fs::path dir = atsDataDir();
  if (drive.loaded && drive.dir == dir) return;
  drive = DriveData{};
  // Set before reading, so a missing or broken file counts as loaded with an empty record and is
  // not read again on every sample.
  drive.loaded = true;
  drive.dir = dir;
  RegularRead r = readRegularFile(atsXFile(), 8 << 20);
  if (r.outcome != ReadOutcome::ok) return;
  json j = parseJSON(r.data);
  if (!j.is_object()) return;
  if (auto f = j.find("fuel"); f != j.end() && f->is_array())
    for (const json& o : *f) {
      if (!o.is_object()) continue;
      atsFuelDay d;
      readJSON(o, "d", d.d);
      readJSON(o, "km", d.km);
      readJSON(o, "liters", d.liters);
      d.km = driveFinite(d.km);
      d.liters = driveFinite(d.liters);
      drive.fuel.push_back(d);
    }
  // Days are appended as they come, so the newest kFuelDays entries are at the back and the
  // surplus goes from the front.
  if (drive.fuel.size() > kFuelDays) drive.fuel.erase(drive.fuel.begin(), drive.fuel.end() - kFuelDays);
  if (auto t = j.find("trucks"); t != j.end() && t->is_object())
    for (auto it = t->begin(); it != t->end() && drive.trucks.size() < kTrucks; ++it) {
      if (!it->is_object()) continue;
      atsTruckOdo o;
      readJSON(*it, "name", o.name);
      readJSON(*it, "firstOdo", o.firstOdo);
      readJSON(*it, "lastOdo", o.lastOdo);
      readJSON(*it, "seen", o.seen);
      readJSON(*it, "since", o.since);
      o.firstOdo = driveFinite(o.firstOdo);
      o.lastOdo = driveFinite(o.lastOdo);
      drive.trucks[it.key()] = o;
    }
}

void driveSaveLocked(int64_t now) {
  if (!drive.loaded || !drive.changed) return;
  // Marked before the write, so a failed attempt also counts for the spacing between saves.
  drive.changed = false;
  drive.lastSave = now;
  drive.saved = true;
  json j = json::object();
  if (!drive.fuel.empty()) {
    json f = json::array();
    for (auto& d : drive.fuel) f.push_back({{"d", d.d}, {"km", d.km}, {"liters", d.liters}});
    j["fuel"] = f;
  }
  if (!drive.trucks.empty()) {
    json t = json::object();
    for (auto& [k, o] : drive.trucks)
      t[fixUTF8(k)] = {{"name", fixUTF8(o.name)}, {"firstOdo", o.firstOdo}, {"lastOdo", o.lastOdo}, {"seen", o.seen},
                       {"since", o.since}};
    j["trucks"] = t;
  }
  try {
    fs::create_directories(atsDataDir());
    writeFileAtomic(atsXFile(), j.dump(-1, ' ', false, json::error_handler_t::replace), fs::perms(0644), false);
  } catch (const std::exception&) {
    // Not reported: the data stays in memory and is saved after the next change.
  }
}

void driveSampleLocked(int64_t now, const atsTruck& tr, double limit) {
  // Rounds down to a multiple of ten: 105 gives 100. The second remainder keeps this right below
  // zero, where -3 gives -10.
  int64_t win = now - ((now % 10) + 10) % 10;
  if (win != drive.winStart) {
    // The count, not the speed, tells a real window from the initial state, so a window in which
    // the truck stood still is stored with 0 mph.
    if (drive.winCount > 0) {
      drive.samples.push_back({drive.winStart, atsRound1(drive.winTop), double(atsRound(drive.winLimit))});
      while (!drive.samples.empty() && drive.samples.front().t < now - 10800) drive.samples.pop_front();
    }
    drive.winStart = win;
    drive.winTop = drive.winLimit = 0;
    drive.winCount = 0;
  }
  // Metres per second to mph, with the sign dropped: 20 and -20 both give 44.7.
  double mph = std::fabs(driveFinite(tr.speed)) * 2.236936;
  drive.winTop = std::max(drive.winTop, mph);
  // The last positive limit in the window wins; a later sample without a limit does not erase it.
  if (std::isfinite(limit) && limit > 0) drive.winLimit = limit * 2.236936;
  ++drive.winCount;
  // Trail.
  if (mph > 2 && std::isfinite(tr.x) && std::isfinite(tr.z)) {
    double dx = tr.x - drive.trailX, dz = tr.z - drive.trailZ;
    // A point is due when it is the first, when the truck is 250 m or more from the last one, or
    // after 60 seconds. A position of exactly 0, 0 is never written.
    bool due = drive.trailT == 0 || std::sqrt(dx * dx + dz * dz) >= 250 || now - drive.trailT >= 60;
    if (due && !(tr.x == 0 && tr.z == 0)) {
      drive.trailT = now;
      drive.trailX = tr.x;
      drive.trailZ = tr.z;
      atsXTrailAppend(now, tr.x, tr.z, mph);
    }
  }
  double odo = driveFinite(tr.odo), fuel = driveFinite(tr.fuel);
  // Fuel per day.
  if (drive.lastOdo > 0) {
    double dk = odo - drive.lastOdo, dl = drive.lastFuel - fuel;
    // Counts only small steps in which distance grew and fuel fell. From 1000 km and 100 l to 1001
    // km and 99.5 l adds 1 km and 0.5 l; a refuel or a jump of 5 km or more adds nothing.
    if (dk > 0 && dk < 5 && dl > 0 && dl < 20) {
      int64_t today = atsLocalDay(atsSecToMs(now));
      if (drive.fuel.empty() || drive.fuel.back().d != today) {
        drive.fuel.push_back({today, 0, 0});
        if (drive.fuel.size() > kFuelDays) drive.fuel.erase(drive.fuel.begin(), drive.fuel.end() - kFuelDays);
      }
      drive.fuel.back().km += dk;
      drive.fuel.back().liters += dl;
      drive.changed = true;
    }
  }
  // The reference moves on even when the step was rejected, so the next step is measured from the
  // newest reading. An odometer of 0 leaves it alone.
  if (odo > 0) {
    drive.lastOdo = odo;
    drive.lastFuel = fuel;
  }
  // Truck odometer.
  std::string name = trimSpace(fixUTF8(tr.brand) + " " + fixUTF8(tr.name));
  if (name.empty() || !(odo > 0)) return;
  // The key is the whole name in lower case, so spelling that differs only in ASCII case shares a
  // record. Clipping to 60 affects the stored name alone.
  std::string key = toLowerASCII(name);
  auto it = drive.trucks.find(key);
  if (it == drive.trucks.end()) {
    // At the cap new trucks are ignored, while those already known are still updated.
    if (drive.trucks.size() >= kTrucks) return;
    // lastOdo starts at 0, which makes the check below store the first reading and mark the record
    // changed.
    it = drive.trucks.emplace(key, atsTruckOdo{clip(name, 60), odo, 0, 0, now}).first;
  }
  // The reading only rises: after 1160 km, a reset odometer showing 900 changes nothing here.
  if (odo > it->second.lastOdo || it->second.lastOdo == 0) {
    it->second.lastOdo = odo;
    drive.changed = true;
  }
  // Does not mark the record changed, so a newer time alone causes no save and is written along
  // with the next change.
  it->second.seen = now;
}

// Thin to about `limit` points evenly, the first always kept.
template <class T>
std::vector<T> thin(std::vector<T> pts, int64_t limit) {
  if (int64_t(pts.size()) <= limit) return pts;
  // With 5000 points and a limit of 2000 the step is 2.5, which picks indexes 0, 2, 5, 7, 10 and
  // so on. Multiplying by k each time keeps rounding errors from adding up.
  double step = double(pts.size()) / double(limit);
  std::vector<T> out;
  for (size_t k = 0;; ++k) {
    double pos = double(k) * step;
    if (pos >= double(pts.size())) break;
    out.push_back(pts[size_t(pos)]);
  }
  return out;
}
}  // namespace

fs::path atsXFile() { return atsDataDir() / "drive.json"; }
fs::path atsXTrailFile() { return atsDataDir() / "trail.jsonl"; }

void atsXTrailAppend(int64_t t, double x, double z, double mph) {
  if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(mph)) return;
  std::string line = fmt::format("{{\"t\":{},\"x\":{},\"z\":{},\"mph\":{}}}\n", t, atsRound(x), atsRound(z), atsRound(mph));
  std::error_code ec;
  fs::create_directories(atsDataDir(), ec);
  fs::path f = atsXTrailFile();
  struct stat st {};
  // Above 4 MiB the trail becomes trail.jsonl.1, replacing the previous one, so at most two
  // generations exist. If the rename fails, the points go on being appended to the current file.
  if (::lstat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 4194304) {
    fs::remove(atsDataDir() / "trail.jsonl.1", ec);
    fs::rename(f, atsDataDir() / "trail.jsonl.1", ec);
  }
  // O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps the open from waiting on a pipe; the
  // fstat below then lets only a regular file be written.
  int fd = ::open(f.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return;  // the point is lost
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    ssize_t n;
    do n = ::write(fd, line.data(), line.size());
    while (n < 0 && errno == EINTR);
  }
  ::close(fd);
}

void atsXSample(int64_t now, const atsTruck& truck, double limit) {
  std::scoped_lock l(driveMu);
  driveLoadLocked();
  driveSampleLocked(now, truck, limit);
}

void atsXSaveIfDue(int64_t now) {
  std::scoped_lock l(driveMu);
  // Nothing changed since the last save (or since start): the folder is not looked up
  // (the truck loop asks every second while the game is closed).
  if (!drive.changed) return;
  driveLoadLocked();
  if (drive.changed && (!drive.saved || now - drive.lastSave > 60)) driveSaveLocked(now);
}

void atsXTick() {
  std::optional<atsTruck> truck;
  double limit = 0;
  bool paused = false;
  auto steady = atsNow();
  {
    // This scope ends before atsXSample takes driveMu, so the two locks are not held together.
    std::scoped_lock l(atsMu());
    const auto& t = atsState().latestTele;
    if (t && t->truck && steady - t->at < std::chrono::seconds(5)) {
      truck = t->truck;
      limit = t->nav ? t->nav->limit : 0;
      paused = t->paused;
    }
  }
  int64_t now = atsUnixNow();
  if (truck && !paused) atsXSample(now, *truck, limit);
  atsXSaveIfDue(now);
}

std::vector<atsFuelDay> atsXFuelDays() {
  std::scoped_lock l(driveMu);
  driveLoadLocked();
  return drive.fuel;
}
std::vector<std::pair<std::string, atsTruckOdo>> atsXTrucks() {
  std::scoped_lock l(driveMu);
  driveLoadLocked();
  return {drive.trucks.begin(), drive.trucks.end()};
}
std::vector<atsSpeedSample> atsXSpeedSamples(int64_t since) {
  std::scoped_lock l(driveMu);
  // Nothing is loaded here because the windows are not part of the drive file. The window still
  // being filled is not returned.
  std::vector<atsSpeedSample> out;
  for (auto& s : drive.samples)
    if (s.t >= since) out.push_back(s);
  return out;
}
int atsXLooksForTest() {
  std::scoped_lock l(driveMu);
  return driveLooks;
}
void atsXResetForTest() {
  std::scoped_lock l(driveMu);
  // driveLooks keeps counting across a reset, so tests compare its value before and after a step.
  drive = DriveData{};
}

json atsXTrailReq(const std::vector<bridge::Field>& f) {
  int64_t since = atsFieldInt64(f, "since"), until = atsFieldInt64(f, "until");
  int64_t limit = atsArgInt(f, "limit", 2000, 10, 6000);
  struct Pt {
    int64_t t;
    double x, z;
  };
  std::vector<Pt> pts;
  // The older generation is read first, which keeps the points in the order they were written.
  for (const fs::path& p : {atsDataDir() / "trail.jsonl.1", atsXTrailFile()}) {
    RegularRead r = readRegularFile(p, 9 << 20);
    if (r.outcome != ReadOutcome::ok) continue;
    std::string_view all(r.data);
    for (size_t at = 0; at < all.size();) {
      size_t nl = all.find('\n', at);
      if (nl == std::string_view::npos) nl = all.size();
      std::string_view line = all.substr(at, nl - at);
      at = nl + 1;
      if (line.empty() || line.size() > 65536) continue;
      json j = parseJSON(line);
      if (!j.is_object()) continue;
      auto t = j.find("t"), x = j.find("x"), z = j.find("z");
      if (t == j.end() || x == j.end() || z == j.end() || !t->is_number() || !x->is_number() || !z->is_number())
        continue;
      double xv = x->get<double>(), zv = z->get<double>();
      if (!std::isfinite(xv) || !std::isfinite(zv)) continue;
      int64_t tv = atsTrunc(t->get<double>());
      // Both ends are inclusive, and an until of 0 means no upper end.
      if (tv < since || (until > 0 && tv > until)) continue;
      pts.push_back({tv, xv, zv});
    }
  }
  json out = json::array();
  for (auto& p : thin(std::move(pts), limit)) out.push_back({p.t, p.x, p.z});
  return {{"points", out}, {"format", "[unix s, x, z] in game-world meters"}, {"note", "Kept on this PC only."}};
}

json atsXSpeedReq(const std::vector<bridge::Field>& f) {
  int64_t minutes = atsArgInt(f, "minutes", 60, 1, 180);
  auto samples = atsXSpeedSamples(atsUnixNow() - minutes * 60);
  json list = json::array();
  int64_t overs = 0;
  double sum = 0;
  int64_t diffs = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto& s = samples[i];
    json o = {{"t", s.t}, {"mph", s.mph}};
    if (s.limit != 0) o["limit"] = s.limit;
    list.push_back(std::move(o));
    // More than 5 mph above the limit counts: with a limit of 55, 61 does and 60 does not.
    if (s.limit > 0 && s.mph > s.limit + 5) ++overs;
    // Only windows that follow each other directly are compared, so a pause does not count as a
    // change of speed.
    if (i > 0 && s.t == samples[i - 1].t + 10) {
      sum += std::fabs(s.mph - samples[i - 1].mph);
      ++diffs;
    }
  }
  json r = {{"step", 10}, {"samples", list}, {"overs", overs}};
  // Needs 18 differences, three minutes' worth. A mean change of 10 mph with no overs gives 100 -
  // 30 = 70; a mean of 40 would give -20 and is clamped to 0.
  if (diffs >= 18) r["smooth"] = std::clamp<int64_t>(atsRound(100 - 3 * (sum / double(diffs)) - 2 * double(overs)), 0, 100);
  return r;
}

json atsXFuelReq() {
  auto days = atsXFuelDays();
  auto row = [](double km, double l) {
    return json{{"miles", atsRound(km * 0.621371)},
                {"gallons", atsRound1(l * 0.264172)},
                {"mpg", l >= 1 ? atsRound1((km * 0.621371) / (l * 0.264172)) : 0.0}};
  };
  double km = 0, l = 0;
  json list = json::array();
  for (auto& d : days) {
    km += d.km;
    l += d.liters;
    json o = row(d.km, d.liters);
    o["d"] = d.d;
    list.push_back(std::move(o));
  }
  json r = row(km, l);
  r["days"] = list;
  auto steady = atsNow();
  // atsXFuelDays has already released driveMu here, so taking atsMu keeps the lock order.
  std::scoped_lock lk(atsMu());
  const auto& t = atsState().latestTele;
  // Range is the average over all kept days times the fuel in the tank: 300 km on 100 l with 50 l
  // left gives 150 km, shown as 93 miles.
  if (t && t->truck && steady - t->at < std::chrono::seconds(30) && l >= 1 && km > 0)
    r["rangeMi"] = atsRound(km / l * driveFinite(t->truck->fuel) * 0.621371);
  return r;
}

json atsXTrucksReq() {
  auto trucks = atsXTrucks();
  // Most recently seen first; the stable sort leaves trucks with equal times in key order.
  std::stable_sort(trucks.begin(), trucks.end(), [](auto& a, auto& b) { return a.second.seen > b.second.seen; });
  json list = json::array();
  for (auto& [k, o] : trucks)
    list.push_back({{"name", fixUTF8(o.name)},
                    {"miles", atsRound((o.lastOdo - o.firstOdo) * 0.621371)},
                    {"odoMi", atsRound(o.lastOdo * 0.621371)},
                    {"since", o.since},
                    {"seen", o.seen}});
  return {{"trucks", list}, {"note", "Miles counted while Ostrevane Vorn was running."}};
}
}  // namespace ov::ats
