/*
 * Runs phone backups through real folders and zips: which names are allowed, how a backup is
 * built, listed and restored, and what is refused. The fixture tests share a phone folder, a
 * backups folder and one fixed instant, so the name of a backup can be worked out in advance with
 * stampAt. A typical test lays out files with put, calls pbCollect, pbMake, pbList or pbRestore,
 * then reads the zip or the folders back. Failures are compared by their exact text through
 * errorOf, so rewording a message means changing it here too. The last test goes through the HTTP
 * routes instead.
 */
#include "phone/phone_backup.h"
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/files.h"
#include "base/route_test_util.h"
#include "base/zip.h"
#include "mod_builder.h"
#include "phone/phone_test_util.h"
#include "phone/services.h"
#include "saves/slots.h"
#include "saves/test_saves.h"
#include "test_zip.h"
namespace ov::phone {
namespace {
using namespace testing;
using nlohmann::json;
using Clock = std::chrono::system_clock;
using saves::testing::errorOf;

// The parent folders are made first because an ofstream doesn't create them. An existing file is
// truncated, so a second put with shorter data leaves no old tail.
void put(const fs::path& p, const std::string& data = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}
// Names stay in the order the reader gives them, unsorted, so the tests can check the order of
// entries.
std::vector<std::string> namesIn(const fs::path& zip) {
  std::vector<std::string> out;
  zip::Reader r(zip);
  for (const auto& e : r.entries()) out.push_back(e.name);
  return out;
}
// Sorted because directory_iterator has no fixed order. It doesn't descend, so a sub-folder shows
// up as one name.
std::vector<std::string> folderNames(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// SetUp makes the phone folder but not the backups folder; a test that puts files there before any
// backup is made creates it itself.
struct PhoneBackup : ::testing::Test {
  shell::testing::ShellEnv env;
  fs::path phone, backups;
  // A fixed time in place of the clock; the manifest's "made" value must equal this number.
  Clock::time_point at = Clock::from_time_t(1772375130);
  void SetUp() override {
    phone = env.dir.path() / "modSettings" / "QM25_Ostrevane_Mod";
    backups = env.dir.path() / "Documents" / "DaderururAriz" / "backups";
    fs::create_directories(phone);
  }
  // Gives the time stamp expected in a backup's name, `plus` seconds after `at`. It uses local
  // time, so the tests hold in any time zone: in UTC, stampAt(0) is 2026-03-01_142530 and
  // stampAt(300) is 2026-03-01_143030.
  std::string stampAt(int64_t plus) const {
    const time_t t = Clock::to_time_t(at) + plus;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d_%H%M%S", &tm);
    return buf;
  }
  // A mix of files to keep and files to leave out. Without photos five qualify: Settings.xml,
  // contacts.xml, my_field.png, moo.wav and "my design.png". The photo makes six when asked for.
  void phoneFiles() {
    put(phone / "Settings.xml", "<settings/>");
    put(phone / "contacts.xml", "<contacts/>");
    put(phone / "moderation_log.xml", "<log/>");
    // Of these three wallpapers just my_field.png qualifies: bg.png lacks the my_ prefix and
    // my_x.png lies one folder too deep.
    put(phone / "wallpapers" / "bg.png", "bg");
    put(phone / "wallpapers" / "my_field.png", "png");
    put(phone / "wallpapers" / "deep" / "my_x.png", "deeper");
    put(phone / "ringtones" / "moo.wav", "wav");
    put(phone / "ringtones" / "with blank.wav", "wav");
    put(phone / "tattoos" / "my design.png", "tattoo");
    put(phone / "photos" / "shot 1.jpg", "jpg");
    put(phone / "other" / "x.xml", "other folder");
    put(env.dir.path() / "outside.xml", "outside");
    // The link's own name would pass as a plain .xml, so it has to be left out for being a link.
    fs::create_symlink(env.dir.path() / "outside.xml", phone / "link.xml");
  }
};

// Names are relative to the phone folder, with forward slashes. The photos flag matters for the
// photos folder: "photos/shot 1.jpeg" is refused without it and allowed with it. Folder names are
// matched by case, while the moderation prefix is refused in either case shown. A blank is
// accepted in a tattoo or photo name but not in a ringtone's.
TEST(PbAllowed, Table) {
  struct Case {
    const char* name;
    bool photos, want;
  } cases[] = {
      {"Settings.xml", false, true},
      {"a.b-c_d.xml", false, true},
      {"moderation_log.xml", false, false},
      {"ModerationX.xml", false, false},
      {"notes.txt", false, false},
      {".xml", false, false},
      {"../x.xml", false, false},
      {"/abs.xml", false, false},
      {"a\\b.xml", false, false},
      {"wallpapers/my_a-1.png", false, true},
      {"wallpapers/bg.png", false, false},
      {"wallpapers/my_.png", false, false},
      {"ringtones/moo.wav", false, true},
      {"ringtones/with blank.wav", false, false},
      {"tattoos/my design.dds", false, true},
      {"tattoos/a.jpg", false, false},
      {"photos/shot 1.jpeg", false, false},
      {"photos/shot 1.jpeg", true, true},
      {"photos/a/b.jpg", true, false},
      {"Wallpapers/my_a.png", false, false},
      {"other/x.xml", false, false},
  };
  // The flag is printed too, because one name appears twice with different flags.
  for (const auto& c : cases) EXPECT_EQ(pbAllowed(c.name, c.photos), c.want) << c.name << " photos " << c.photos;
}

TEST_F(PhoneBackup, MakeWritesASortedZipWithTheManifestLast) {
  phoneFiles();
  const PbMade m = pbMake(phone, backups, false, at, "");
  EXPECT_EQ(m.file, "OV_phone_backup_" + stampAt(0) + ".zip");
  // The count leaves out the manifest: five files here, six entries in the zip.
  EXPECT_EQ(m.files, 5u);
  const fs::path zip = backups / m.file;
  // Byte order puts the capital S before the small c. The manifest is outside the sort: sorted
  // with the rest, ovbackup.json would come before ringtones/moo.wav.
  EXPECT_EQ(namesIn(zip), (std::vector<std::string>{"Settings.xml", "contacts.xml", "ringtones/moo.wav",
                                                    "tattoos/my design.png", "wallpapers/my_field.png", "ovbackup.json"}));
  // A second opinion from another program: unzip -t unpacks each entry and checks its CRC, and
  // exits with 0 when it finds no error. The test therefore needs unzip installed.
  EXPECT_EQ(std::system(("unzip -tq '" + zip.string() + "' >/dev/null").c_str()), 0);
  {
    zip::Reader r(zip);
    // The whole text is compared, so an added key, a stray blank or another key order fails the
    // test.
    EXPECT_EQ(r.read(*r.find("ovbackup.json"), 4096),
              R"({"files":5,"made":1772375130,"mod":"QM25_Ostrevane_Mod","photos":false,"v":1})");
    EXPECT_EQ(r.read(*r.find("Settings.xml"), 4096), "<settings/>");
  }
  // Every local header's time and date (bytes 10..13) and every central record's (12..15) are zero.
  const std::string raw = readFile(zip).value_or("");
  int local = 0, central = 0;
  // This `at` is a byte offset and hides the fixture's instant. The bound of 16 leaves room for
  // the four bytes read at offset 12. Other records starting with PK, such as the end record,
  // match neither branch and are stepped over.
  for (size_t at = 0; (at = raw.find("PK", at)) != std::string::npos && at + 16 <= raw.size(); at += 2) {
    if (raw.compare(at, 4, "PK\3\4") == 0) {
      local++;
      // Built by length, because a literal of zero characters would turn into an empty string.
      EXPECT_EQ(raw.substr(at + 10, 4), std::string(4, '\0')) << "local header at " << at;
    } else if (raw.compare(at, 4, "PK\1\2") == 0) {
      central++;
      EXPECT_EQ(raw.substr(at + 12, 4), std::string(4, '\0')) << "central record at " << at;
    }
  }
  // Five files and the manifest make six of each. The counts also keep the loop from passing when
  // it found no header to check.
  EXPECT_EQ(local, 6);
  EXPECT_EQ(central, 6);
  EXPECT_EQ(folderNames(backups), std::vector<std::string>{m.file}) << "no temporary file left";

  // The same second again: one second later; photos when asked.
  const PbMade m2 = pbMake(phone, backups, true, at, "");
  EXPECT_EQ(m2.file, "OV_phone_backup_" + stampAt(1) + ".zip");
  EXPECT_EQ(m2.files, 6u);
  EXPECT_EQ(namesIn(backups / m2.file)[0], "Settings.xml");
  // With the photo chosen, photos/ sorts after contacts.xml and before ringtones/, which makes it
  // the third entry.
  EXPECT_EQ(namesIn(backups / m2.file)[2], "photos/shot 1.jpg");
  EXPECT_EQ(fs::file_size(zip), fs::file_size(backups / m.file)) << "the first backup is untouched";
}

TEST_F(PhoneBackup, LimitsAndFailures) {
  // The phone folder exists but is empty here; a folder that is missing gives the same message
  // below.
  EXPECT_EQ(errorOf([&] { pbMake(phone, backups, true, at, ""); }),
            "no Ostrevane phone files on this PC yet (play once with the mod)");
  EXPECT_EQ(errorOf([&] { pbCollect(phone / "missing", true); }),
            "no Ostrevane phone files on this PC yet (play once with the mod)");
  // A 70 MiB photo is left out without a word.
  put(phone / "Settings.xml");
  put(phone / "photos" / "big.jpg");
  // Resizing sets the length without writing 70 MiB of data from the test.
  fs::resize_file(phone / "photos" / "big.jpg", 70ull << 20);
  auto items = pbCollect(phone, true);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "Settings.xml");
  // Past 400 MiB in all.
  for (int i = 0; i < 7; i++) {
    put(phone / "photos" / ("p" + std::to_string(i) + ".jpg"));
    // Seven photos of 59 MiB make 413 MiB. Each is under the 60 MiB limit for one file, so the
    // limit on the total is what refuses them.
    fs::resize_file(phone / "photos" / ("p" + std::to_string(i) + ".jpg"), 59ull << 20);
  }
  EXPECT_EQ(errorOf([&] { pbCollect(phone, true); }), "that's more than 400 MB. Try it without the photos");
  // The same folder passes without photos, since files that aren't chosen don't count towards the
  // total.
  EXPECT_EQ(pbCollect(phone, false).size(), 1u);
  fs::remove_all(phone / "photos");
  // 3100 small files: 3000, the phone folder's own first, sorted by name.
  for (int i = 0; i < 2990; i++) put(phone / ("f" + std::to_string(10000 + i) + ".xml"));
  for (int i = 0; i < 110; i++) put(phone / "tattoos" / ("t" + std::to_string(i) + ".png"));
  items = pbCollect(phone, false);
  ASSERT_EQ(items.size(), 3000u);
  size_t tattoos = 0;
  // rfind from position 0 tests for the prefix, and the bool adds 0 or 1.
  for (const auto& it : items) tattoos += it.name.rfind("tattoos/", 0) == 0;
  EXPECT_EQ(tattoos, 9u) << "2991 of the phone folder's own files, then 9 tattoos";
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), [](auto& a, auto& b) { return a.name < b.name; }));
  fs::remove_all(phone);
  fs::create_directories(phone);
  put(phone / "Settings.xml");
  // All 60 names taken: refused, nothing replaced, nothing left behind.
  fs::create_directories(backups);
  // Takes the names for `at` and the 59 seconds after it, which are the ones pbMake would move on
  // to when a name is in use.
  for (int i = 0; i < 60; i++) put(backups / ("OV_phone_backup_" + stampAt(i) + ".zip"), "taken");
  EXPECT_EQ(errorOf([&] { pbMake(phone, backups, false, at, ""); }), "couldn't write the backup");
  EXPECT_EQ(folderNames(backups).size(), 60u);
  EXPECT_EQ(readFile(backups / ("OV_phone_backup_" + stampAt(0) + ".zip")).value_or(""), "taken");
}

TEST_F(PhoneBackup, FilesChangedAfterListingAreTakenAsTheyAreNowUpTo60MiB) {
  put(phone / "Settings.xml", "<settings/>");
  put(phone / "photos" / "grows.jpg", "small");
  put(phone / "photos" / "shrinks.jpg", std::string(5000, 's'));
  put(phone / "gone.xml", "here when listed");
  put(phone / "linked.xml", "plain when listed");
  // The list is taken before the changes and handed to pbMake below, which imitates files changing
  // between listing and writing.
  const auto items = pbCollect(phone, true);
  ASSERT_EQ(items.size(), 5u);
  // Grows past the cap: the first 60 MiB, ending in a mark just inside it.
  const fs::path grows = phone / "photos" / "grows.jpg";
  // Growing keeps the first five bytes, "small", and fills the rest with zeros.
  fs::resize_file(grows, 70ull << 20);
  {
    // Opened for reading and writing, so that the file isn't truncated.
    std::fstream f(grows, std::ios::in | std::ios::out | std::ios::binary);
    // LAST fills the final four bytes inside the cap and PAST the first four beyond it, so a cut
    // that is off by even one byte shows in the checks below.
    f.seekp(std::streamoff(kPbFileMax - 4));
    f << "LAST" << "PAST";
  }
  put(phone / "photos" / "shrinks.jpg", "tiny");
  fs::remove(phone / "gone.xml");
  // The plain file gives way to a link of the same name. The listing saw nothing wrong with it, so
  // it has to be caught when the file is read.
  fs::remove(phone / "linked.xml");
  put(env.dir.path() / "outside.xml", "outside");
  fs::create_symlink(env.dir.path() / "outside.xml", phone / "linked.xml");

  const PbMade m = pbMake(phone, backups, items, true, at, "");
  // Five were handed over, although gone.xml and linked.xml don't reach the zip; the count is of
  // the list, not of the entries.
  EXPECT_EQ(m.files, 5u) << "the files chosen";
  const fs::path zip = backups / m.file;
  EXPECT_EQ(namesIn(zip), (std::vector<std::string>{"Settings.xml", "photos/grows.jpg", "photos/shrinks.jpg", "ovbackup.json"}));
  EXPECT_EQ(std::system(("unzip -tq '" + zip.string() + "' >/dev/null").c_str()), 0);
  zip::Reader r(zip);
  const zip::Entry* g = r.find("photos/grows.jpg");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->size, kPbFileMax);
  const std::string data = r.read(*g, kPbFileMax + 100);
  // An assertion that stops the test, because the substr from size() - 4 below would throw on data
  // shorter than four bytes.
  ASSERT_EQ(data.size(), kPbFileMax);
  EXPECT_EQ(data.substr(0, 5), "small");
  EXPECT_EQ(data.substr(data.size() - 4), "LAST");
  EXPECT_EQ(r.read(*r.find("photos/shrinks.jpg"), 100), "tiny");
  // A backup of this kind puts the grown photo back at its first 60 MiB.
  fs::remove_all(phone);
  // Three files come back, and the phone folder, just removed, is made again.
  EXPECT_EQ(pbRestore(phone, backups, m.file, at).files, 3u);
  EXPECT_EQ(fs::file_size(grows), kPbFileMax);
}

// Backups are dated by the time in their names (a copied file has the time of the copy),
// and a zip that doesn't open or isn't one of ours is marked as one that can't be read.
TEST_F(PhoneBackup, ListDatesByNameAndMarksWhatCantBeRead) {
  put(phone / "Settings.xml");
  const PbMade a = pbMake(phone, backups, false, at, "");
  // The suffix is the one pbRestore gives its safety backup, and the list must report it as
  // `before`.
  const PbMade b = pbMake(phone, backups, true, at + std::chrono::hours(1), "_before_restore");
  const std::string whole = readFile(backups / a.file).value_or("");
  struct Case {
    const char* what;
    int64_t plus;  // the time in its name, from `at`
    std::string bytes;
  } damaged[] = {
      {"empty", -3 * 86400, ""},
      {"not a zip", -2 * 86400, "not a zip at all"},
      {"cut short", -86400, whole.substr(0, whole.size() / 2)},
  };
  for (const auto& c : damaged) {
    // The names are well formed, so these files must be listed, dated by name and marked, not
    // dropped.
    const fs::path f = backups / ("OV_phone_backup_" + stampAt(c.plus) + ".zip");
    put(f, c.bytes);
    struct timespec t[2] = {{1900000000, 0}, {1900000000, 0}};  // a later file time than any name
    ::utimensat(AT_FDCWD, f.c_str(), t, 0);
  }
  const fs::path noManifest = backups / ("OV_phone_backup_" + stampAt(-4 * 86400) + ".zip");
  testzip::makeZip(noManifest, {{"Settings.xml", "x"}});
  // No real time in the name: the manifest's, else the file's.
  const fs::path noTime = backups / "OV_phone_backup_2026-13-45_256199.zip";
  testzip::makeZip(noTime, {{"Settings.xml", "x"}});
  struct timespec t[2] = {{1000000, 0}, {1000000, 0}};
  ::utimensat(AT_FDCWD, noTime.c_str(), t, 0);
  // This and the next two must not be listed: a stamp of four digits where six belong, a name
  // without the prefix, and a folder with a proper backup name.
  put(backups / "OV_phone_backup_2026-03-01_1425.zip");
  put(backups / "notes.zip");
  fs::create_directory(backups / ("OV_phone_backup_" + stampAt(5) + ".zip"));

  const auto list = pbList(backups);
  // Two real backups, three damaged files, one without a manifest and one without a real time.
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].file, b.file);
  EXPECT_TRUE(list[0].before);
  EXPECT_TRUE(list[0].photos);
  EXPECT_EQ(list[0].photoFiles, 0) << "photos asked for, from a phone that has none";
  EXPECT_TRUE(list[0].readable);
  EXPECT_EQ(list[0].at, Clock::to_time_t(at) + 3600);
  EXPECT_EQ(list[1].file, a.file);
  EXPECT_EQ(list[1].files, 1);
  EXPECT_FALSE(list[1].before);
  EXPECT_TRUE(list[1].readable);
  EXPECT_EQ(list[1].size, fs::file_size(backups / a.file));
  for (size_t i = 0; i < std::size(damaged); i++) {
    // The damaged files run from oldest to newest but the list is newest first, so the index
    // counts down: list[2] is the one cut short, a day before `at`.
    const auto& c = damaged[std::size(damaged) - 1 - i];
    const PbZipInfo& got = list[2 + i];
    EXPECT_EQ(got.file, "OV_phone_backup_" + stampAt(c.plus) + ".zip") << c.what;
    EXPECT_EQ(got.at, Clock::to_time_t(at) + c.plus) << c.what << ": the time in its name";
    EXPECT_FALSE(got.readable) << c.what;
    EXPECT_EQ(got.files, 0) << c.what;
  }
  EXPECT_EQ(list[5].file, noManifest.filename().string());
  EXPECT_FALSE(list[5].readable) << "a zip without the manifest isn't a backup";
  EXPECT_EQ(list[6].file, noTime.filename().string());
  EXPECT_EQ(list[6].at, 1000000) << "the file's time";
  EXPECT_EQ(pbNameTime(a.file), Clock::to_time_t(at));
  EXPECT_EQ(pbNameTime(b.file), Clock::to_time_t(at) + 3600);
  // Zero stands for a name that holds no time.
  EXPECT_EQ(pbNameTime("notes.zip"), 0);
  EXPECT_TRUE(pbList(backups / "missing").empty());

  // The photos a backup holds are counted; the .xml beside a photo is none.
  put(phone / "photos" / "shot 1.jpg", "jpg");
  put(phone / "photos" / "shot 1.xml", "<p/>");
  const PbMade c = pbMake(phone, backups, true, at + std::chrono::hours(2), "");
  const auto again = pbList(backups);
  ASSERT_EQ(again.at(0).file, c.file);
  EXPECT_EQ(again[0].photoFiles, 1);
  // The three are Settings.xml, the photo and the .xml beside it.
  EXPECT_EQ(again[0].files, 3);
}

TEST_F(PhoneBackup, RestorePutsFilesBackAfterASafetyBackup) {
  put(phone / "Settings.xml", "old settings");
  put(phone / "wallpapers" / "my_a.png", "old wall");
  const PbMade m = pbMake(phone, backups, true, at, "");
  // After the backup one file is changed, one added and one folder removed. The restore must undo
  // the first and the last and leave extra.xml alone: it writes files back but deletes none that
  // the backup lacks.
  put(phone / "Settings.xml", "new settings");
  put(phone / "extra.xml", "kept");
  fs::remove_all(phone / "wallpapers");
  const PbRestored r = pbRestore(phone, backups, m.file, at + std::chrono::minutes(5));
  EXPECT_EQ(r.files, 2u);
  EXPECT_EQ(r.before, "OV_phone_backup_" + stampAt(300) + "_before_restore.zip");
  EXPECT_EQ(readFile(phone / "Settings.xml").value_or(""), "old settings");
  EXPECT_EQ(readFile(phone / "wallpapers" / "my_a.png").value_or(""), "old wall");
  EXPECT_EQ(readFile(phone / "extra.xml").value_or(""), "kept");
  // my_a.png is absent because the safety backup is made before anything is put back; made
  // afterwards, it would hold the restored wallpaper.
  EXPECT_EQ(namesIn(backups / r.before),
            (std::vector<std::string>{"Settings.xml", "extra.xml", "ovbackup.json"})) << "what was there before";
  EXPECT_EQ(folderNames(phone), (std::vector<std::string>{"Settings.xml", "extra.xml", "wallpapers"})) << "no temporary file";
  // Into an empty phone folder: no safety backup.
  fs::remove_all(phone);
  const PbRestored r2 = pbRestore(phone, backups, m.file, at + std::chrono::minutes(9));
  EXPECT_EQ(r2.files, 2u);
  // An empty name reports that there was nothing to save. pbMake's error for an empty folder must
  // not stop the restore.
  EXPECT_EQ(r2.before, "");
  // A name of the wrong shape gets its own message, while a well-formed name without a file fails
  // on opening.
  EXPECT_EQ(errorOf([&] { pbRestore(phone, backups, "../x.zip", at); }), "that isn't one of your backups");
  EXPECT_EQ(errorOf([&] { pbRestore(phone, backups, "OV_phone_backup_2020-01-01_000000.zip", at); }),
            "couldn't open that backup");
}

TEST_F(PhoneBackup, RestoreRefusesHostileZips) {
  using testmod::RawEntry;
  // Shared by the cases so that the other entries decide the result. Its count of one file isn't
  // held against the zip: cases with two more entries still go on.
  const RawEntry manifest{.name = "ovbackup.json", .data = R"({"files":1,"made":1,"mod":"QM25_Ostrevane_Mod","photos":false,"v":1})"};
  const std::string name = "OV_phone_backup_2026-01-01_000000.zip";
  fs::create_directories(backups);
  put(env.dir.path() / "victim" / "x.xml", "victim");
  struct Case {
    const char* what;
    std::vector<RawEntry> entries;
    std::string error;                 // "" when the restore goes on
    std::vector<std::string> written;  // files that must be there after it
  };
  // An unusable entry is skipped when ok.xml stands beside it, and the zip is refused when nothing
  // usable is left. "lying size" states 100 bytes but unpacks to 5000, so it passes the check of
  // stated sizes and fails while unpacking. "too large stated" holds one byte and is refused for
  // the 61 MiB it states. The link's Unix mode sits in the upper 16 bits of externalAttr.
  const std::vector<Case> cases = {
      {"no manifest", {{.name = "Settings.xml", .data = "s"}}, "that zip wasn't made by Ostrevane Vorn's Phone backup", {}},
      {"only the manifest", {manifest}, "that backup is empty or too big", {}},
      {"climbs out", {{.name = "../victim/x.xml", .data = "evil"}, manifest}, "that backup is empty or too big", {}},
      {"absolute", {{.name = (env.dir.path() / "victim" / "x.xml").string(), .data = "evil"}, manifest}, "that backup is empty or too big", {}},
      {"backslashed", {{.name = "wallpapers\\my_a.png", .data = "evil"}, {.name = "ok.xml", .data = "ok"}, manifest}, "", {"ok.xml"}},
      {"symbolic link", {{.name = "link.xml", .data = "../victim/x.xml", .externalAttr = 0120777u << 16}, {.name = "ok.xml", .data = "ok"}, manifest}, "", {"ok.xml"}},
      {"duplicate names", {{.name = "dup.xml", .data = "first"}, {.name = "dup.xml", .data = "second"}, manifest}, "", {"dup.xml"}},
      {"lying size", {{.name = "big.xml", .data = std::string(5000, 'a'), .deflate = true, .size = 100}, manifest}, "nothing could be put back", {}},
      {"too large stated", {{.name = "big.xml", .data = "a", .size = uint32_t(61u << 20)}, manifest}, "that backup is empty or too big", {}},
  };
  for (const auto& c : cases) {
    // Starting without a phone folder keeps files of an earlier case from satisfying `written`.
    fs::remove_all(phone);
    testmod::writeRawZip(backups / name, c.entries);
    EXPECT_EQ(errorOf([&] { pbRestore(phone, backups, name, at); }), c.error) << c.what;
    for (const auto& w : c.written) EXPECT_TRUE(fs::exists(phone / w)) << c.what << ": " << w;
    // The first of two equal names wins. `what` is wrapped in a string because comparing two char
    // pointers would compare addresses.
    if (std::string(c.what) == "duplicate names") EXPECT_EQ(readFile(phone / "dup.xml").value_or(""), "first");
    EXPECT_EQ(readFile(env.dir.path() / "victim" / "x.xml").value_or(""), "victim") << c.what;
    // A refused restore may leave no phone folder, and iterating a missing one would throw.
    // symlink_status looks at the link itself, not at its target.
    if (fs::exists(phone)) {
      for (const auto& f : fs::recursive_directory_iterator(phone))
        EXPECT_FALSE(fs::is_symlink(f.symlink_status())) << c.what;
    }
  }
  // Not a zip; cut short.
  put(backups / name, "not a zip at all");
  EXPECT_EQ(errorOf([&] { pbRestore(phone, backups, name, at); }), "couldn't open that backup");
  testmod::writeRawZip(backups / name, {{.name = "a.xml", .data = "a"}, manifest});
  // The end record, which tells a reader where the directory of entries is, stands last in a zip;
  // losing 10 bytes breaks it.
  fs::resize_file(backups / name, fs::file_size(backups / name) - 10);
  EXPECT_EQ(errorOf([&] { pbRestore(phone, backups, name, at); }), "couldn't open that backup");
  // 10,000 entries.
  testmod::manyEntriesZip(backups / name, 10000);
  EXPECT_EQ(errorOf([&] { pbRestore(phone, backups, name, at); }), "that zip wasn't made by Ostrevane Vorn's Phone backup");
  // A 1 MB manifest is only a marker; a list shows it without its members.
  testmod::writeRawZip(backups / name, {{.name = "a.xml", .data = "a"}, {.name = "ovbackup.json", .data = std::string(1 << 20, ' ')}});
  EXPECT_EQ(pbList(backups).at(0).files, 0);
  fs::remove_all(phone);
  EXPECT_EQ(pbRestore(phone, backups, name, at).files, 1u);
  // A sub-folder that is a link out of the phone folder is never written through.
  fs::remove_all(phone);
  fs::create_directories(phone);
  // The entry tattoos/x.xml has the same file name as the victim, so a write through the link
  // would change the text checked below. The one file counted is ok.xml.
  fs::create_directory_symlink(env.dir.path() / "victim", phone / "tattoos");
  testmod::writeRawZip(backups / name, {{.name = "tattoos/x.xml", .data = "evil"}, {.name = "ok.xml", .data = "ok"}, manifest});
  EXPECT_EQ(pbRestore(phone, backups, name, at).files, 1u);
  EXPECT_EQ(readFile(env.dir.path() / "victim" / "x.xml").value_or(""), "victim");
}

TEST_F(PhoneBackup, RestoreRouteRefusesWhileTheGameRuns) {
  http::Mux mux;
  phoneBackupRoutes(mux);
  http::Response r;
  {
    // The probe lives for this one call. The name sent is well formed and no such backup exists,
    // so the answer shows that the running game is checked before the zip is opened.
    saves::testing::RunningProbe running(true);
    r = http::testing::serveCall(mux, "POST", "/api/pbackup/restore", R"({"file":"OV_phone_backup_2026-01-01_000000.zip"})");
  }
  // Compared as parsed JSON, so the order of the keys doesn't matter.
  EXPECT_EQ(json::parse(r.body),
            json({{"ok", false}, {"error", "Close Farming Simulator 25 first: the game writes these files while it runs"}}));
  EXPECT_EQ(http::testing::serveCall(mux, "GET", "/api/pbackup/make").status, 403);
  EXPECT_EQ(http::testing::serveCall(mux, "POST", "/api/pbackup/open", "{}", "http://evil.example").status, 403);
}
}  // namespace
}  // namespace ov::phone
