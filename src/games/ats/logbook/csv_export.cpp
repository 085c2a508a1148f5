/*
 * Turns the logged trips into CSV text and writes it to a new dated file. atsXExport drives it: it
 * loads the trips, picks and makes the folder, builds the whole text with atsCSVText and only then
 * opens the file. Each cell is made plain text first and goes through atsCSVField last, so quoting
 * sees the final characters.
 */
#include "games/ats/logbook/csv_export.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <ctime>
#include <fmt/format.h>
#include "base/error.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "shell/state.h"
namespace ov::ats {
using nlohmann::json;
namespace {
fs::path exportDirDefault() {
  for (const auto& d : bridge::knownDocuments()) {
    // With an error code, a folder that cannot be examined counts as missing instead of throwing.
    std::error_code ec;
    if (!d.empty() && fs::is_directory(d, ec)) return fs::path(d) / "OV Ostrevane";
  }
  return atsDataDir() / "export";
}

// One decimal when decimals is 1, otherwise a whole number. Infinity and NaN become 0, so each
// cell stays a plain number.
std::string csvDec(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  double r = decimals == 1 ? atsRound1(v) : double(atsRound(v));
  r += 0.0;  // no "-0"
  if (r == 0) r = 0;
  return decimals == 1 ? fmt::format("{:.1f}", r) : fmt::format("{}", atsRound(r));
}

std::string csvDate(int64_t t, const char* form) {
  // Held within 2^40 seconds, about 34,800 years either side of 1970, so that the year fits struct
  // tm and localtime_r can convert a wild timestamp.
  time_t tt = time_t(std::max<int64_t>(std::min<int64_t>(t, int64_t(1) << 40), -(int64_t(1) << 40)));
  struct tm lt {};
  localtime_r(&tt, &lt);
  char buf[64];
  std::strftime(buf, sizeof buf, form, &lt);
  return buf;
}

bool writeAll(int fd, std::string_view data) {
  // Through a buffer of 4,096 bytes.
  for (size_t at = 0; at < data.size();) {
    size_t n = std::min<size_t>(4096, data.size() - at);
    ssize_t w = ::write(fd, data.data() + at, n);
    // Interrupted before a byte was written: the position has not moved, so the same piece is
    // tried again.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    at += size_t(w);
  }
  return true;
}
}  // namespace

std::function<fs::path()> atsExportDir = exportDirDefault;

std::string atsCSVSafe(std::string_view text) {
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t' ||
                        text[0] == '\r'))
    return "'" + std::string(text);
  return std::string(text);
}

// Text is repaired first, because the first character is decoded to look for leading white space.
// After atsCSVSafe, "=a,b" comes out as "'=a,b" inside the quotes.
std::string atsCSVField(std::string_view text) {
  std::string t = fixUTF8(text);
  bool quote = t.find_first_of(",\"\r\n") != std::string::npos;
  if (!t.empty()) {
    uint32_t cp;
    decodeUTF8(t, 0, cp);
    if (cp != kBadRune && isSpaceRune(cp)) quote = true;
  }
  if (!quote) return t;
  std::string out = "\"";
  for (char c : t) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string atsCSVText(const std::vector<atsTrip>& trips) {
  std::string out =
      "date,result,cargo,from,from state,to,to state,miles,revenue,xp,tons,damage %,fines,fines total,tolls,"
      "ferry/train\n";
  for (const auto& t : trips) {
    // The order must match the header. Numbers skip atsCSVSafe, since a revenue of -1500 would get
    // an apostrophe and turn into text.
    std::string cells[] = {csvDate(t.Time, "%Y-%m-%d %H:%M"),
                           t.Kind,
                           atsCSVSafe(t.Cargo),
                           atsCSVSafe(t.Src),
                           t.SrcSt,
                           atsCSVSafe(t.Dst),
                           t.DstSt,
                           csvDec(t.Mi, 1),
                           csvDec(t.Revenue, 0),
                           csvDec(t.XP, 0),
                           csvDec(t.MassKg / 1000, 1),
                           csvDec(t.Damage, 1),
                           std::to_string(t.Fines),
                           csvDec(t.FinesD, 0),
                           csvDec(t.Tolls, 0),
                           csvDec(t.Ferry, 0)};
    bool first = true;
    for (auto& c : cells) {
      if (!first) out += ',';
      first = false;
      out += atsCSVField(c);
    }
    out += '\n';
  }
  return out;
}

json atsXExport() {
  auto trips = atsXAllTrips(false);
  if (trips.empty()) throw Error("your logbook is empty - finish a delivery first");
  fs::path dir = atsExportDir();
  std::error_code ec;
  // The result is not looked at here; the is_directory check after it decides, whether the folder
  // was just made or existed before.
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) throw Error("couldn't make the folder for the file");
  fs::path file = dir / ("ATS logbook " + csvDate(atsUnixNow(), "%Y-%m-%d %H%M%S") + ".csv");
  std::string text = atsCSVText(trips);
  // A link at the name is not followed, and a FIFO does not stall the request.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) throw Error("couldn't write the file");
  // The open descriptor is examined, not the path, so the check and the write concern the same
  // object.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error("couldn't write the file");
  }
  bool ok = writeAll(fd, text);
  // close stands on the left so that it runs even after a failed write; its own error also fails
  // the export.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    // The error code keeps a failed removal from throwing in place of the message below.
    fs::remove(file, ec);  // no partial file is left
    throw Error("couldn't write the file");
  }
  shell::logf("ATS: logbook exported ({} rows)", trips.size());
  return {{"path", file.string()}, {"rows", trips.size()}};
}
}  // namespace ov::ats
