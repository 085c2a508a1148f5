/*
 * Drives the event log through real files in a LogbookEnv: what an event writes, when the file is
 * rotated, and how the cached reader copes with torn, broken and very long lines. Later tests
 * check the readers of event data, the fallback to the job, local days and ids. The helper line
 * builds a stored line with the encoder itself, append adds bytes as another writer would, and
 * kinds reduces records to a list that is easy to compare. Tests that call atsLogEventsLocked hold
 * atsLogMu throughout.
 */
#include "games/ats/logbook/event_log.h"
#include <sys/stat.h>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include "games/ats/logbook/logbook_test_env.h"
#include "games/ats/neighbours.h"
#include "games/ats/trip_card.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::LogbookEnv;
using testing::put;
using testing::ZoneGuard;

std::string line(int64_t t, const std::string& kind, const std::string& data = "{}") {
  return atsEncodeLogLine(t, "ats", kind, data, std::nullopt) + "\n";
}
void append(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary, so it is flushed and closed before the next statement reads the
  // file.
  std::ofstream(p, std::ios::app | std::ios::binary) << s;
}
std::vector<std::string> kinds(const std::vector<atsLogRec>& r) {
  std::vector<std::string> k;
  for (auto& x : r) k.push_back(x->kind);
  return k;
}

TEST(AtsEventLog, WhatAnEventLeavesInTheLog) {
  // A game that is switched off logs nothing, while an unknown or empty game name is logged. Data
  // that is not JSON becomes an empty object, an array is stored as it is, and a bad byte becomes
  // the replacement character U+FFFD.
  struct Case {
    const char* game;
    const char* kind;
    const char* data;
    bool job;
    bool logged;
    json wantData;
  } cases[] = {
      {"ats", "", "{}", false, false, {}},
      {"ets2", "delivered", "{}", false, false, {}},
      {"zz", "fined", R"({"amount":250})", false, true, {{"amount", 250}}},
      {"ats", "fined", "not json", true, true, json::object()},
      {"ats", "fined", "NaN", false, true, json::object()},
      {"ats", "fined", "[1,2]", false, true, json::array({1, 2})},
      {"ats", "fined", "{\"a\":\"\xff\"}", false, true, {{"a", "\xEF\xBF\xBD"}}},
      {"", "jobStarted", " {\"x\": 1} ", false, true, {{"x", 1}}},
  };
  for (const auto& c : cases) {
    LogbookEnv env;
    std::optional<atsJob> job;
    if (c.job) job = atsJob{"LPG", 18250, "Reno", "A", "Elko", "B", 1000, 60};
    // The counter runs on across cases, so just the difference is compared.
    int64_t before = atsEventCount();
    atsOnEvent(nullptr, c.game, c.kind, c.data, job);
    auto ls = env.lines(env.events());
    ASSERT_EQ(ls.size(), c.logged ? 1u : 0u) << c.kind << " " << c.game;
    EXPECT_EQ(atsEventCount() - before, c.logged ? 1 : 0);
    if (!c.logged) continue;
    const json& l = ls[0];
    std::vector<std::string> keys;
    for (auto it = l.begin(); it != l.end(); ++it) keys.push_back(it.key());
    // Checks which keys there are, not their order in the file: the parsed object sorts them
    // itself.
    EXPECT_EQ(keys, (std::vector<std::string>{"data", "game", "job", "kind", "time"}));
    EXPECT_EQ(l["game"], c.game);
    EXPECT_EQ(l["kind"], c.kind);
    EXPECT_EQ(l["time"], env.now);
    EXPECT_EQ(l["data"], c.wantData) << c.data;
    if (c.job) EXPECT_EQ(l["job"]["srcCity"], "Reno");
    else
      EXPECT_TRUE(l["job"].is_null());
  }
}

TEST(AtsEventLog, RotatesOnlyPastFourMiB) {
  for (int64_t size : {kLogRotateBytes, kLogRotateBytes + 1}) {
    LogbookEnv env;
    put(env.data() / "events.1.jsonl", line(1, "older"));
    // One byte less than the size, as the line feed put behind it makes up the rest. The content
    // is no log line, which does not matter because the writer looks at the size alone.
    std::string big(size_t(size - 1), 'x');
    put(env.events(), big + "\n");
    atsOnEvent(nullptr, "ats", "fined", "{}", std::nullopt);
    bool rotated = size > kLogRotateBytes;
    // After a rotation the big file has replaced the line "older"; otherwise that line is still
    // there and the big file has grown by the new one.
    EXPECT_EQ(fs::file_size(env.data() / "events.1.jsonl"), rotated ? uint64_t(size) : line(1, "older").size());
    EXPECT_EQ(fs::file_size(env.events()), rotated ? line(env.now, "fined").size() : uint64_t(size) + line(env.now, "fined").size());
  }
}

TEST(AtsEventLog, ReadsEachCompleteLineOnce) {
  LogbookEnv env;
  std::string a = line(1, "a"), b = line(2, "b");
  append(env.events(), a + b.substr(0, 10));  // a torn last line
  // The mutex is not recursive, so atsLogEvents, which locks it itself, must not be called in this
  // test.
  std::scoped_lock l(atsLogMu());
  EXPECT_EQ(kinds(atsLogEventsLocked()), (std::vector<std::string>{"a"}));
  append(env.events(), b.substr(10));
  EXPECT_EQ(kinds(atsLogEventsLocked()), (std::vector<std::string>{"a", "b"}));
  // Nothing was appended, so the answer comes from the cache, without doubles.
  EXPECT_EQ(kinds(atsLogEventsLocked()), (std::vector<std::string>{"a", "b"}));
  // Garbage between lines is passed over; nothing after it is lost.
  append(env.events(), "not json\n{\"kind\":\"\"}\n{\"time\":1}\n" + std::string(kLogLineCap + 1, ' ') + "x\n" +
                           "{\"kind\":\"" + std::string(kLogLineCap, 'k') + "\"}\n" + std::string("\0\0\n", 3) +
                           line(3, "c"));
  EXPECT_EQ(kinds(atsLogEventsLocked()), (std::vector<std::string>{"a", "b", "c"}));
  // A rotation: the old file is read again, the new one from its start.
  fs::rename(env.events(), env.data() / "events.1.jsonl");
  // The older file's signature goes from missing to present, which clears the current records and
  // the offset; "a" to "c" now come from the older file.
  append(env.events(), line(4, "d"));
  EXPECT_EQ(kinds(atsLogEventsLocked()), (std::vector<std::string>{"a", "b", "c", "d"}));
  // The offset falls back to 0 with the file gone, while the older file's records stay cached.
  fs::remove(env.events());
  EXPECT_EQ(kinds(atsLogEventsLocked()), (std::vector<std::string>{"a", "b", "c"}));
  // A shorter file than what was read is read again from its start.
  append(env.events(), line(5, "e"));
  EXPECT_EQ(kinds(atsLogEventsLocked()), (std::vector<std::string>{"a", "b", "c", "e"}));
}

TEST(AtsEventLog, AnOverlongLineNeverStallsTheReader) {
  LogbookEnv env;
  // A line longer than one read: skipped over several reads, then the log goes on.
  std::string huge(kLogReadCap + 1000, 'z');
  // The first read ends inside the run of z. It keeps "a", moves the offset to the end of that
  // read and sets inLong.
  append(env.events(), line(1, "a") + huge);
  std::scoped_lock l(atsLogMu());
  EXPECT_EQ(kinds(atsLogEventsLocked()), (std::vector<std::string>{"a"}));
  // The next read starts with the remaining z, drops them up to the line feed and goes on with
  // "b".
  append(env.events(), "\n" + line(2, "b"));
  EXPECT_EQ(kinds(atsLogEventsLocked()), (std::vector<std::string>{"a", "b"}));
}

TEST(AtsEventLog, SomethingElseAtTheLogsName) {
  // Each kind fails at another point: a folder cannot be opened for writing, a FIFO without a
  // reader refuses a non-blocking open, and O_NOFOLLOW refuses the link. A blocking open would
  // hang here on the FIFO.
  for (const char* what : {"folder", "fifo", "link"}) {
    LogbookEnv env;
    fs::create_directories(env.data());
    put(env.data() / "target", line(1, "secret"));
    if (std::string(what) == "folder") fs::create_directories(env.events());
    else if (std::string(what) == "fifo")
      ASSERT_EQ(::mkfifo(env.events().c_str(), 0644), 0);
    else
      fs::create_symlink(env.data() / "target", env.events());
    int64_t before = atsEventCount();
    atsOnEvent(nullptr, "ats", "fined", "{}", std::nullopt);
    EXPECT_EQ(atsEventCount(), before) << what;
    EXPECT_TRUE(atsLogEvents().empty()) << what;
    // Neither the write nor the read may reach through the link to its target.
    EXPECT_EQ(*readFile(env.data() / "target"), line(1, "secret")) << what;
  }
}

TEST(AtsEventLog, DataReaders) {
  json d = {{"a", true},   {"b", "12.5"}, {"n", "nan"},   {"i", "inf"}, {"h", "0x10"},
            {"e", "1e400"}, {"s", " 7"},   {"z", -3},     {"blank", "  "}, {"city", "  Reno "}};
  struct Num {
    std::initializer_list<std::string_view> names;
    // In the first case the boolean under "a" is no number, so "b" is used. In the third each text
    // fails for its own reason, " 7" for its leading blank.
    bool found;
    double v;
  } nums[] = {{{"a", "b"}, true, 12.5}, {{"x"}, false, 0}, {{"n", "i", "h", "e", "s"}, false, 0}, {{"z"}, true, -3}};
  for (const auto& c : nums) EXPECT_EQ(atsNum(d, c.names), std::make_pair(c.found, c.v));
  // Infinity is put in directly, since JSON text has no way to write it.
  json big = {{"big", HUGE_VAL}};
  EXPECT_EQ(atsNum(big, {"big"}).first, false);
  EXPECT_EQ(atsStr(d, {"blank", "city"}), "Reno");
  EXPECT_EQ(atsStr(d, {"a", "z"}), "");
  for (auto [s, want] : std::vector<std::pair<const char*, bool>>{
           {"1", true}, {"TRUE", true}, {"On", true}, {"yes", false}, {"0", false}, {"", false}})
    EXPECT_EQ(atsTruthy(s), want) << s;
  // INT64_MIN has no positive counterpart in 64 bits, so it shows that the sign is handled without
  // overflow.
  for (auto [n, want] : std::vector<std::pair<int64_t, const char*>>{
           {0, "0"}, {123, "123"}, {-1234, "-1,234"}, {-1234567, "-1,234,567"}, {INT64_MIN, "-9,223,372,036,854,775,808"}})
    EXPECT_EQ(atsCommas(n), want);
  for (auto [in, want] : std::vector<std::pair<const char*, const char*>>{
           {"Frozen  LPG Tanks", "frozen LPG tanks"}, {"A", "a"}, {"ADR 123 Öl", "ADR 123 Öl"}, {" x ", "x"}})
    EXPECT_EQ(atsCargoWord(in), want);
  EXPECT_EQ(atsRound(2.5), 3);
  EXPECT_EQ(atsRound(-2.5), -3);
  EXPECT_EQ(atsRound(1e300), INT64_MAX);
  EXPECT_EQ(atsRound(std::nan("")), 0);
}

TEST(AtsEventLog, RevenueAndDestinationFallBackToTheJob) {
  atsLogLine l;
  l.raw = {{"revenue", 0}, {"dstCity", " "}};
  // Without a job there is nothing to fall back on, so the 0 and the blank text give 0 and "".
  EXPECT_EQ(atsEvRevenue(l), 0);
  EXPECT_EQ(atsEvDst(l), "");
  // Values go by position: " Elko " is the destination city, trimmed by the reader, and 900 the
  // income.
  l.job = atsJob{"", 0, "", "", " Elko ", "", 900, 0};
  EXPECT_EQ(atsEvRevenue(l), 900);
  EXPECT_EQ(atsEvDst(l), "Elko");
  l.raw = {{"income", "1200"}, {"destination.city", "Boise"}};
  // A positive number in the event, even as text, goes before the job's 900.
  EXPECT_EQ(atsEvRevenue(l), 1200);
  EXPECT_EQ(atsEvDst(l), "Boise");
}

TEST(AtsEventLog, LocalDaysAndIDs) {
  {
    ZoneGuard z("America/Chicago");
    // 2024-03-01 05:59:59 and 06:00:00 UTC: either side of local midnight.
    EXPECT_EQ(atsLocalDay(1709272800000) - atsLocalDay(1709272799000), 1);
    // One second before 1970 is 17:59:59 on 31 December in Chicago, day -1 and not 0.
    EXPECT_EQ(atsLocalDay(-1000), -1);
  }
  {
    ZoneGuard z("Asia/Tokyo");
    // 23:00 UTC is already the next day in Tokyo.
    EXPECT_EQ(atsLocalDay(int64_t(19782) * 86400000 + 23 * 3600000), 19783);
  }
  // 1296 is "100" in base 36, so with the "d" in front and 12 random hex digits behind the id has
  // 16 characters.
  std::string id = atsNewID(36 * 36);
  EXPECT_EQ(id.substr(0, 4), "d100");
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 4), std::string::npos);
  // The same second twice: the random part alone tells the two ids apart.
  EXPECT_NE(atsNewID(1), atsNewID(1));
}
}  // namespace
}  // namespace ov::ats
