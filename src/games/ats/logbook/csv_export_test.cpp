/*
 * Checks the CSV export at two levels: single cells through atsCSVSafe and atsCSVField, and whole
 * files made by atsXExport from a logged set of events. The files are read back with Python's csv
 * module, so the quoting is judged by an independent reader. The export test moves the test clock
 * by a second between exports because the file name comes from it.
 */
#include "games/ats/logbook/csv_export.h"
#include <cstdio>
#include <gtest/gtest.h>
#include "base/error.h"
#include "games/ats/logbook/logbook_test_env.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::LogbookEnv;
using testing::ZoneGuard;

// The file's records as Python's csv module reads them.
json pythonRows(const fs::path& file) {
  // The empty newline argument hands line breaks to the csv reader untouched, as that module
  // requires.
  std::string cmd = "/usr/bin/python3 -c 'import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], "
                    "newline=\"\", encoding=\"utf-8\")))))' '" +
                    file.string() + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  // Parsing without exceptions gives a discarded value on bad output, which then fails the row
  // count in the test.
  return json::parse(out, nullptr, false);
}

// Returns the message of what was thrown, or an empty string when nothing was.
std::string exportError(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(AtsCSVExport, CellsAreGuardedAndQuoted) {
  struct Case {
    const char* in;
    const char* safe;
    const char* field;
  } cases[] = {
      {"=SUM(A1)", "'=SUM(A1)", "'=SUM(A1)"}, {"-Reno", "'-Reno", "'-Reno"},   {"+1", "'+1", "'+1"},
      {"@x", "'@x", "'@x"},                  {"\tx", "'\tx", "'\tx"},         {"\rx", "'\rx", "\"'\rx\""},
      {" =SUM(A1)", " =SUM(A1)", "\" =SUM(A1)\""}, {"Steel, rolled", "Steel, rolled", "\"Steel, rolled\""},
      {"a \"b\"", "a \"b\"", "\"a \"\"b\"\"\""}, {"", "", ""},                {"Reno", "Reno", "Reno"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(atsCSVSafe(c.in), c.safe) << c.in;
    // Guard first, then quote, as atsCSVText does: "\rx" gets its apostrophe and is then quoted
    // for the carriage return.
    EXPECT_EQ(atsCSVField(atsCSVSafe(c.in)), c.field) << c.in;
  }
}

TEST(AtsCSVExport, WritesEveryTripAsARow) {
  // Dates and the file name use local time, so the zone is fixed for the expected strings.
  ZoneGuard z("America/Chicago");
  LogbookEnv env;
  auto saved = atsExportDir;
  EXPECT_EQ(exportError([] { atsXExport(); }), "your logbook is empty - finish a delivery first");
  // A fine alone makes no trip, so the logbook still counts as empty.
  env.log({{1700000000, "fined", {{"amount", 1}}}});
  EXPECT_EQ(exportError([] { atsXExport(); }), "your logbook is empty - finish a delivery first");
  env.log({{1700000000, "jobStarted", json::object()},
           {1700000100, "fined", {{"amount", 250.4}}},
           {1700000200, "delivered",
            {{"cargo", "=SUM(A1)"}, {"srcCity", " Reno"}, {"dstCity", "-Elko, NV"}, {"distanceKm", 160.9344},
             {"revenue", 1234.5}, {"earned.xp", 10}, {"massKg", 18250}, {"cargo.damage", 0.004}}},
           {1700000300, "cancelled", {{"penalty", 1500}}}});
  // No Documents folder: the data folder's "export".
  json r = atsXExport();
  EXPECT_EQ(r["rows"], 2);
  fs::path file = r["path"].get<std::string>();
  EXPECT_EQ(file.parent_path(), env.data() / "export");
  EXPECT_EQ(file.filename(), "ATS logbook 2023-11-14 161320.csv");
  EXPECT_TRUE(env.logged("ATS: logbook exported (2 rows)"));
  json rows = pythonRows(file);
  ASSERT_EQ(rows.size(), 3u) << rows.dump();
  EXPECT_EQ(rows[0], (json{"date", "result", "cargo", "from", "from state", "to", "to state", "miles", "revenue", "xp",
                           "tons", "damage %", "fines", "fines total", "tolls", "ferry/train"}));
  // 160.9344 km is 100.0 miles, 18,250 kg is 18.25 and rounds to 18.3, and a damage share of 0.004
  // shows as 0.4 percent.
  EXPECT_EQ(rows[1], (json{"2023-11-14 16:16", "delivered", "'=SUM(A1)", "Reno", "NV", "'-Elko, NV", "NV", "100.0",
                           "1235", "10", "18.3", "0.4", "1", "250", "0", "0"}));
  // The penalty shows as negative revenue and carries no apostrophe, unlike the city "-Elko, NV"
  // above.
  EXPECT_EQ(rows[2], (json{"2023-11-14 16:18", "cancelled", "", "", "", "", "", "0.0", "-1500", "0", "0.0", "0.0", "0",
                           "0", "0", "0"}));
  // With a Documents folder the file goes there.
  fs::path docs = env.root() / "home" / "Documents";
  fs::create_directories(docs);
  env.now += 1;
  r = atsXExport();
  EXPECT_EQ(fs::path(r["path"].get<std::string>()).parent_path(), docs / "OV Ostrevane");
  // A link at the file's name is not followed.
  env.now += 1;
  fs::path target = env.root() / "elsewhere.txt";
  testing::put(target, "keep");
  // The clock has moved two seconds since the first export at 16:13:20, so this is the name the
  // next one will choose.
  fs::create_symlink(target, docs / "OV Ostrevane" / "ATS logbook 2023-11-14 161322.csv");
  EXPECT_EQ(exportError([] { atsXExport(); }), "couldn't write the file");
  EXPECT_EQ(*readFile(target), "keep");
  // A folder that cannot be made.
  atsExportDir = [&] { return target / "sub"; };
  // The parent is a regular file, so no folder can be made below it.
  EXPECT_EQ(exportError([] { atsXExport(); }), "couldn't make the folder for the file");
  // The hook is global and the lambda refers to a local path, so it must be put back before the
  // test ends.
  atsExportDir = saved;
}
}  // namespace
}  // namespace ov::ats
