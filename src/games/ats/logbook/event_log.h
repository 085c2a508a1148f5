// The truck-game data folder and its event log: one JSON line per gameplay event of
// the plugin, appended with one write per line and read back by one incremental,
// cached reader; plus the small readers of event data every logbook view uses.
//
// Lock order: atsLogMu and atsDraftsMu are never held together, and neither is held
// with the connector's atsMu.
#pragma once
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "games/ats/session.h"
namespace ov::ats {
namespace fs = std::filesystem;

inline constexpr int64_t kLogRotateBytes = 4194304;  // a bigger file is moved aside first
inline constexpr size_t kLogReadCap = 9437184;       // bytes one read takes from one file
inline constexpr size_t kLogLineCap = 262144;        // longer lines are skipped

// The folder "ats" in the configuration folder; made by each writer, not at start.
fs::path atsDataDir();
// A JSON file of the data folder, decoded: null when it is missing, no regular file,
// over cap bytes or not JSON.
nlohmann::json atsReadDataFile(const fs::path& p, size_t cap = size_t(1) << 20);

// One line of the log, read-only once made and shared by the cache and its callers.
struct atsLogLine {
  int64_t time = 0;
  std::string game, kind;
  std::optional<atsJob> job;
  nlohmann::json raw;  // the data as stored
  // The data as an object: the stored object, else an empty one.
  const nlohmann::json& data() const;
};
using atsLogRec = std::shared_ptr<const atsLogLine>;

// The lock of the read cache; held by every caller of atsLogEventsLocked.
std::mutex& atsLogMu();
// All records of events.1.jsonl, then those of events.jsonl, oldest first. Reads only
// what the files gained since the last call. Caller holds atsLogMu.
std::vector<atsLogRec> atsLogEventsLocked();
// Takes the lock for the read; the records stay valid after it is released.
std::vector<atsLogRec> atsLogEvents();

// Decodes one stored line (trimmed); nullopt unless an object with a non-empty kind.
std::optional<atsLogLine> atsParseLogLine(std::string_view line);
// The line as written: keys data, game, job, kind, time; "{}" for data that isn't JSON.
std::string atsEncodeLogLine(int64_t time, const std::string& game, const std::string& kind,
                             const std::string& data, const std::optional<atsJob>& job);

// Reads complete lines of a file from an offset, at most kLogReadCap bytes. inLong tells
// that the offset lies inside a skipped over-long line (kept across calls, so a line
// longer than one read is skipped whole and the reader never stalls on it).
struct atsLinesRead {
  std::vector<atsLogRec> recs;
  int64_t offset = 0;
  bool inLong = false;
  int skipped = 0;  // lines that were not log lines
};
atsLinesRead atsReadLines(const fs::path& file, int64_t offset, bool inLong);
// The same over bytes already read (the end of the bytes is the end of this read).
atsLinesRead atsScanLines(std::string_view bytes, int64_t offset, bool inLong);

// Appends one line to events.jsonl (rotating it first past 4 MiB); false when the
// file could not be opened or written (the event is then lost, as the log never fails).
bool atsLogEvent(const std::string& game, const std::string& kind, const std::string& data,
                 const std::optional<atsJob>& job, int64_t now);
// The lock of the delivery drafts, which also guards the event counter.
std::mutex& atsDraftsMu();
// The draft step a delivered event runs (set by the drafts unit).
void atsDraftStep(const SessionPtr& s, const std::string& game, const std::string& data,
                  const std::optional<atsJob>& job, int64_t now);

// The job as a log line holds it (keys in alphabetical order).
nlohmann::json atsJobJSON(const atsJob& j);
// A decimal integer (optional sign) of the whole trimmed text, held within the 64-bit
// range when it has more digits; nullopt when it is no such number.
std::optional<int64_t> atsDecimal(std::string_view s);

// Readers of event data. Only finite decimal numbers count: a JSON number, or a text
// that reads whole as one ("nan", "inf", "0x10" and "1e400" do not).
std::pair<bool, double> atsNum(const nlohmann::json& data, std::initializer_list<std::string_view> names);
std::string atsStr(const nlohmann::json& data, std::initializer_list<std::string_view> names);
bool atsTruthy(std::string_view s);
std::string atsNewID(int64_t now);
// Days since 1970-01-01 in the process time zone, of Unix milliseconds.
int64_t atsLocalDay(int64_t unixMs);
double atsEvRevenue(const atsLogLine& l);
std::string atsEvDst(const atsLogLine& l);
std::string atsCargoWord(std::string_view cargo);
// Half away from zero, held within the 64-bit range (NaN gives 0).
int64_t atsRound(double v);
// Held within the 64-bit range (NaN gives 0), fraction cut off.
int64_t atsTrunc(double v);
// Unix seconds to milliseconds, held within the 64-bit range.
int64_t atsSecToMs(int64_t sec);
double atsRound1(double v);  // one decimal, half away from zero
double atsRound2(double v);

// Each event the plugin sends, kept in the event log (the connector's session hands it on
// through atsNeighbours().onEvent), and the count of events kept.
void atsOnEvent(const SessionPtr& s, const std::string& game, const std::string& kind, const std::string& data,
                const std::optional<atsJob>& job);
int64_t atsEventCount();
}  // namespace ov::ats
