/*
 * Tests pasted ids, zipping, unpacking and whole transfers against a fake Hub. The unpacking tests
 * build odd zips, some with fields changed afterwards, and expect an exact error text and, where
 * the first pass refuses, an untouched target. The zipping tests read the result back with libzip,
 * the project's own reader and the unzip tool. The transfer tests point TMPDIR at a private
 * folder, so an empty folder afterwards proves the cleanup.
 */
#include "saves/share.h"

#include <sys/resource.h>
#include <zip.h>

#include <csignal>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "base/crypto.h"
#include "base/error.h"
#include "base/zip.h"
#include "fake_hub.h"
#include "platform/test_env.h"
#include "saves/test_saves.h"
#include "shell/state.h"
#include "test_zip.h"
namespace ov::saves {
namespace {
using namespace ov::saves::testing;
using nlohmann::json;

// Sets a field of every central directory record (the copy readers trust) of a zip.
void patchCentral(const fs::path& zip, size_t offset, uint32_t value) {
  std::string b = readAll(zip);
  // Finds each record by its signature and writes value lowest byte first: (1 << 30) + 1 goes in
  // as 01 00 00 40. The file keeps its length, so other offsets in the zip stay right.
  for (size_t at = b.find("PK\x01\x02"); at != std::string::npos; at = b.find("PK\x01\x02", at + 4))
    for (int i = 0; i < 4; i++) b[at + offset + i] = char((value >> (8 * i)) & 0xFF);
  putFile(zip, b);
}
// One entry with a Unix file type in its external attributes.
void zipWithMode(const fs::path& path, const std::string& name, const std::string& content, uint32_t mode) {
  // The career file goes in too, so a refusal can only come from the odd entry and not from a
  // missing careerSavegame.xml.
  testzip::makeZip(path, {{"savegame/careerSavegame.xml", careerXML({})}, {name, content}});
  int err = 0;
  zip_t* za = zip_open(path.c_str(), 0, &err);
  // A failed ASSERT leaves only this helper; the calling test runs on.
  ASSERT_TRUE(za);
  zip_int64_t idx = zip_name_locate(za, name.c_str(), 0);
  ASSERT_GE(idx, 0);
  // For Unix entries the mode sits in the upper 16 bits of the external attributes, hence the
  // shift.
  zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, mode << 16);
  ASSERT_EQ(zip_close(za), 0);
}

// Covers each cut sgShareID makes. Nothing cuts at '#', so "0123456789ab#top" stays 16 characters
// long and gives no id; 11 and 13 digits fail on length alone.
TEST(SgShareID, Table) {
  struct Case {
    const char* in;
    const char* id;
  } cases[] = {
      {"0123456789ab", "0123456789ab"},
      {"  0123456789AB ", "0123456789ab"},
      {"https://hub.example/saves/0123456789ab/download", "0123456789ab"},
      {"https://hub.example/saves/0123456789ab?x=1", "0123456789ab"},
      {"https://hub.example/saves/0123456789ab#top", ""},
      {"0123456789a", ""},
      {"0123456789abc", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sgShareID(c.in), c.id) << c.in;
}

struct Unzip : ::testing::Test {
  platform::testing::TempDir dir;
  fs::path zip() const { return dir.path() / "in.zip"; }
  fs::path target() const { return dir.path() / "out"; }
  // The target has to exist first, since targetEmpty lists it.
  void SetUp() override { fs::create_directories(target()); }
  bool targetEmpty() const { return fs::is_empty(target()); }
};

// Each bad name breaks a different rule, and the last two cases have a career file in the wrong
// place or the wrong case. The odd entry is last in its list, so its name labels a failure.
TEST_F(Unzip, HostileNamesAreRefusedBeforeAnythingIsWritten) {
  const std::string career = careerXML({});
  const std::string outside = "the shared save has a file outside its folder - not imported";
  struct Case {
    std::vector<testzip::File> files;
    std::string error;
  } cases[] = {
      {{{"savegame/careerSavegame.xml", career}, {"savegame/../x", "x"}}, outside},
      {{{"savegame/careerSavegame.xml", career}, {"savegame/a//b", "x"}}, outside},
      {{{"savegame/careerSavegame.xml", career}, {"savegame/C:x", "x"}}, outside},
      {{{"savegame/careerSavegame.xml", career}, {"savegame/a\\b", "x"}}, outside},
      {{{"savegame/careerSavegame.xml", career}, {"savegame/./b", "x"}}, outside},
      {{{"savegame/careerSavegame.xml", career}, {"savegame//abs", "x"}}, outside},
      {{{"savegame/careerSavegame.xml", career}, {"other/file", "x"}}, outside},
      {{{"savegame/sub/careerSavegame.xml", career}}, "that isn't a savegame (no careerSavegame.xml)"},
      {{{"savegame/CareerSavegame.xml", career}}, "that isn't a savegame (no careerSavegame.xml)"},
  };
  for (const auto& c : cases) {
    testzip::makeZip(zip(), c.files);
    EXPECT_EQ(errorOf([&] { sgUnzipTo(zip(), target()); }), c.error) << c.files.back().name;
    // Checked after every case: the valid career file comes first in most of these zips, so a
    // check made only while writing would have left it here.
    EXPECT_TRUE(targetEmpty()) << c.files.back().name;
  }
}

TEST_F(Unzip, TypesCountsAndSizes) {
  // Octal 0120777 is a symlink with all permission bits.
  zipWithMode(zip(), "savegame/link", "/etc/passwd", 0120777);
  EXPECT_EQ(errorOf([&] { sgUnzipTo(zip(), target()); }), "the shared save has something that isn't a plain file - not imported");
  // The leading zero makes this octal: file type 0010000, a FIFO, with permissions 0644.
  zipWithMode(zip(), "savegame/fifo", "", 010644);
  EXPECT_EQ(errorOf([&] { sgUnzipTo(zip(), target()); }), "the shared save has something that isn't a plain file - not imported");
  EXPECT_TRUE(targetEmpty());

  std::vector<testzip::File> many = {{"savegame/careerSavegame.xml", careerXML({})}};
  // 5000 empty files plus the career file make 5001, one more than kUnpackFiles. They hold next to
  // no bytes, so the count alone must refuse them.
  for (int i = 1; i < 5001; i++) many.push_back({"savegame/f" + std::to_string(i), ""});
  testzip::makeZip(zip(), many);
  EXPECT_EQ(errorOf([&] { sgUnzipTo(zip(), target()); }), "the shared save is too big unpacked - not imported");
  EXPECT_TRUE(targetEmpty());

  // Sizes as the central directory declares them: 1 GiB + 1 is refused unread; fewer
  // bytes than the entry holds fails while it inflates.
  testzip::makeZip(zip(), {{"savegame/careerSavegame.xml", careerXML({})}});
  // Offset 24 in a central directory record is the uncompressed size.
  patchCentral(zip(), 24, (1u << 30) + 1);
  EXPECT_EQ(errorOf([&] { sgUnzipTo(zip(), target()); }), "the shared save is too big unpacked - not imported");
  testzip::makeZip(zip(), {{"savegame/careerSavegame.xml", careerXML({})}});
  // Ten bytes pass the first pass and the entry fails in the second, when its file in the target
  // has already been created. That is why the target isn't expected to be empty here.
  patchCentral(zip(), 24, 10);
  EXPECT_EQ(errorOf([&] { sgUnzipTo(zip(), target()); }), "the download is broken");

  // Fails when the reader opens the zip, before the leftover of the case above could matter.
  putFile(zip(), "not a zip");
  EXPECT_EQ(errorOf([&] { sgUnzipTo(zip(), target()); }), "the download is broken");
}

TEST_F(Unzip, WritesTheTreeAndRefusesDuplicates) {
  // The bare "savegame/" entry is a folder and has to be skipped: taken as a file, its name after
  // the prefix would be empty and the zip refused.
  testzip::makeZip(zip(), {{"savegame/", ""}, {"savegame/careerSavegame.xml", careerXML({.name = "Shared"})},
                           {"savegame/sub/deep/map.gdm", std::string(5000, 'm')}});
  ASSERT_EQ(errorOf([&] { sgUnzipTo(zip(), target()); }), "");
  // No entry exists for "sub" or "deep"; the folders come from the file's own path.
  EXPECT_EQ(readAll(target() / "sub" / "deep" / "map.gdm"), std::string(5000, 'm'));
  EXPECT_EQ(sgRead(target()).first->Name, "Shared");
}

TEST(SgZip, LayoutTimesModesAndLimit) {
  platform::testing::TempDir dir;
  auto slot = makeSlot(dir.path(), 3);
  putFile(slot / "sub" / "terrain.height.png", std::string(3000, 'h'));
  // Bytes that don't compress are still stored with Deflate.
  std::string noise(4096, '\0');
  // A xorshift generator with a fixed start, so each run gets the same bytes. The start must not
  // be 0, because the shifts would then give 0 for ever.
  uint32_t x = 2463534242u;
  for (char& c : noise) x ^= x << 13, x ^= x >> 17, x ^= x << 5, c = char(x);
  putFile(slot / "sub" / "noise.bin", noise);
  putFile(slot / "sub" / "one.txt", "1");
  // The link must not show up in the zip; link.xml is absent from the names expected below.
  fs::create_symlink(slot / "farms.xml", slot / "link.xml");
  // A set time and an unusual mode on one file, so both can be told from defaults when read back.
  setModTime(slot / "farms.xml", 1700000000);
  fs::permissions(slot / "farms.xml", fs::perms(0600));
  const fs::path out = dir.path() / "s.zip";
  sgZip(slot, out, kShareLimit);
  zip::Reader r(out);
  std::vector<std::string> names;
  for (const auto& e : r.entries()) names.push_back(e.name);
  // Names come sorted per folder, with the two top files before "sub" and its three files.
  EXPECT_EQ(names, (std::vector<std::string>{"savegame/careerSavegame.xml", "savegame/farms.xml", "savegame/sub/noise.bin",
                                              "savegame/sub/one.txt", "savegame/sub/terrain.height.png"}));
  // Index 1 is farms.xml in the order just checked.
  EXPECT_EQ(r.entries()[1].unixMode & 07777, 0600u);
  // The system's own unzip tests every checksum, independent of the libraries used here; the tool
  // must be installed.
  EXPECT_EQ(std::system(("unzip -tq " + out.string() + " >/dev/null").c_str()), 0);
  int err = 0;
  zip_t* za = zip_open(out.c_str(), ZIP_RDONLY, &err);
  zip_stat_t st;
  zip_stat(za, "savegame/farms.xml", 0, &st);
  // Two seconds of slack, as the classic zip time field counts in steps of two.
  EXPECT_NEAR(double(st.mtime), 1700000000.0, 2.0);
  for (const auto& n : names) {
    zip_stat(za, n.c_str(), 0, &st);
    // Holds for the noise and for the one-byte file as well, neither of which gets smaller.
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << n;
  }
  zip_discard(za);
  try {
    sgZip(slot, out, 100);
    // Reached only if the limit of 100 bytes didn't throw.
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "too big");
  }
}

// No file of the size the system refuses: writes past it fail (SIGXFSZ ignored). Set
// for this process while it lives, which for the file written across it is the
// temporary folder's whole say.
struct FileSizeCap {
  struct rlimit old {};
  void (*oldSignal)(int) = SIG_DFL;
  explicit FileSizeCap(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    // Ignored before the cap is set: by default SIGXFSZ ends the process, and ignored it turns an
    // oversized write into an ordinary error.
    oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes. An unprivileged process can raise that back up to the hard
    // limit, but couldn't undo a lowered hard one.
    struct rlimit cap = old;
    cap.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &cap);
  }
  ~FileSizeCap() {
    // The reverse order of the constructor: the limit goes back while the signal is still ignored.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
  }
};

// The limit holds while the zip is written: a slot whose zip would be larger stops at the
// first byte past it ("too big"), and no file beside the target ever grows past it (the
// system refuses any that would, so a zip written whole before its size is looked at
// fails otherwise). What was at the target stays; nothing else is left.
TEST(SgZip, TheLimitStopsTheWriteNotTheFinishedZip) {
  platform::testing::TempDir dir;
  auto slot = makeSlot(dir.path(), 2);
  std::string noise(256 * 1024, '\0');  // does not compress
  // A fixed seed keeps the size of the zip the same on each run.
  std::mt19937 rng(7);
  for (char& c : noise) c = char(rng());
  putFile(slot / "terrain.bin", noise);
  const fs::path outDir = dir.path() / "out";
  fs::create_directories(outDir);
  const fs::path out = outDir / "share.zip";
  // The 256 KiB of noise can't fit in 64 KiB, while 8 times that, 512 KiB, has room for the whole
  // slot.
  constexpr uint64_t kLimit = 64 * 1024;
  struct Case {
    uint64_t limit;
    std::string err;  // "" : zipped
  } cases[] = {{kLimit, "too big"}, {1, "too big"}, {kLimit * 8, ""}};
  for (const auto& c : cases) {
    // Put back every round, so an unchanged "before" shows that a failed sgZip didn't touch the
    // target.
    putFile(out, "before");
    std::string err;
    {
      // The cap equals the limit, with a floor of 16 bytes for the case with limit 1. It ends with
      // this block, so the test's own files and output aren't held to it.
      FileSizeCap cap(std::max<uint64_t>(c.limit, 16));
      try {
        sgZip(slot, out, c.limit);
      } catch (const Error& e) {
        err = e.what();
      }
    }
    EXPECT_EQ(err, c.err) << c.limit;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(outDir)) left.push_back(e.path().filename().string());
    // Lists the whole folder, so a partial file left beside the target under any name fails the
    // test.
    EXPECT_EQ(left, std::vector<std::string>{"share.zip"}) << c.limit;
    if (!c.err.empty()) {
      EXPECT_EQ(readAll(out), "before") << c.limit;
      continue;
    }
    EXPECT_LE(fs::file_size(out), c.limit);
    zip::Reader r(out);
    const zip::Entry* e = r.find("savegame/terrain.bin");
    ASSERT_TRUE(e);
    // Allows one byte more than expected, so an entry that is too long isn't cut to a matching
    // length.
    EXPECT_EQ(r.read(*e, noise.size() + 1), noise);
  }
}

// Share and import against a fake Hub, with TMPDIR of the test's own.
struct ShareHub : ::testing::Test {
  fakehub::FakeHub hub;
  platform::testing::TempDir dir, tmp;
  platform::testing::EnvGuard env;
  RunningProbe probe{false};
  SignedInTo signedIn{hub.url()};
  fs::path game() const { return dir.path(); }
  void SetUp() override { env.set("TMPDIR", tmp.path().string()); }
  bool tmpEmpty() const { return fs::is_empty(tmp.path()); }
  // Sorted, because directory_iterator promises no order.
  std::vector<std::string> gameEntries() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(game())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // A shared save on the Hub: its record and its zip.
  void offer(const std::string& id, const std::string& zipBytes, std::string sha = "auto") {
    // "auto" stands for the true digest of the zip. An empty sha is passed on as it is and plays a
    // Hub that sends none.
    if (sha == "auto") sha = hexLower(sha256(zipBytes));
    hub.on("GET", "/api/saveshare/info",
           fakehub::Reply::json({{"share", {{"id", id}, {"name", "Shared farm"}, {"sha256", sha}, {"size", zipBytes.size()},
                                            {"mods", json::array({{{"name", "FS25_Missing"}, {"title", "Missing"}, {"version", "1"}}})}}}}));
    hub.on("GET", "/saves/" + id + "/download", fakehub::Reply::file({.content = zipBytes}));
  }
  std::string zipOf(const std::vector<testzip::File>& files) {
    testzip::makeZip(dir.path() / "share.zip.tmp", files);
    std::string b = readAll(dir.path() / "share.zip.tmp");
    // dir is also the game folder, so a zip left here would turn up in gameEntries.
    fs::remove(dir.path() / "share.zip.tmp");
    return b;
  }
};

TEST_F(ShareHub, ShareSendsTheFormAndLinksTheReply) {
  makeSlot(game(), 3, {.name = "Big farm"});
  // The reply says ok is false and carries an extra field: the first must be overwritten, the
  // second passed through.
  hub.on("POST", "/api/saveshare", fakehub::Reply::json({{"ok", false}, {"id", "0123456789ab"}, {"extra", 1}}));
  json r = sgShare(game(), 3, "public", std::string(250, 'n'));
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["extra"], 1);
  EXPECT_EQ(r["link"], hub.url() + "/saves/0123456789ab");
  auto seen = hub.requests("POST", "/api/saveshare");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer tok");
  std::map<std::string, fakehub::Part> parts;
  for (const auto& p : seen[0].parts) parts[p.name] = p;
  // "public" isn't a known value and goes out as "friends".
  EXPECT_EQ(parts["vis"].content, "friends");
  // The 250 letters are clipped to 200 characters, 199 letters and the ellipsis.
  EXPECT_EQ(parts["note"].content, std::string(199, 'n') + "\u2026");
  EXPECT_EQ(parts["file"].filename, "savegame3.zip");
  EXPECT_EQ(parts["file"].contentType, "application/octet-stream");
  // The size reported to the page must be that of the zip the Hub received.
  EXPECT_EQ(r["size"], parts["file"].content.size());
  putFile(dir.path() / "got.zip", parts["file"].content);
  EXPECT_EQ(std::system(("unzip -tq " + (dir.path() / "got.zip").string() + " >/dev/null").c_str()), 0);
  EXPECT_TRUE(tmpEmpty());

  // An id in upper case doesn't match the pattern, so the share succeeds but no link is built.
  hub.on("POST", "/api/saveshare", fakehub::Reply::json({{"id", "0123456789AB"}}));
  EXPECT_FALSE(sgShare(game(), 3, "link", "").contains("link"));
  const auto again = hub.requests("POST", "/api/saveshare");
  // The newest request is the last in the list; the first share's request is still in it.
  for (const auto& p : again.back().parts) {
    EXPECT_TRUE(p.name != "vis" || p.content == "link");
  }
  // With an empty body the message can only come from the status; the next reply has an "error"
  // text, which wins over it.
  hub.on("POST", "/api/saveshare", fakehub::Reply::make(413, "", "text/plain"));
  EXPECT_EQ(errorOf([&] { sgShare(game(), 3, "", ""); }), "the server said 413");
  hub.on("POST", "/api/saveshare", fakehub::Reply::error(403, "you share too much"));
  EXPECT_EQ(errorOf([&] { sgShare(game(), 3, "", ""); }), "you share too much");
  hub.on("POST", "/api/saveshare", fakehub::Reply::make(200, "not json", "text/plain"));
  EXPECT_EQ(errorOf([&] { sgShare(game(), 3, "", ""); }), "the server's answer was broken");
  EXPECT_TRUE(tmpEmpty());

  SignedInTo::signOut();
  // The request count shows that a user who is signed out is refused before anything is sent.
  const size_t before = hub.requests().size();
  EXPECT_EQ(errorOf([&] { sgShare(game(), 3, "", ""); }), "sign in to the Ostrevane Hub first (Ostrevane Hub page)");
  EXPECT_EQ(hub.requests().size(), before);
}

TEST_F(ShareHub, ImportPlacesTheSaveInAFreeSlot) {
  makeSlot(game(), 1);
  const std::string id = "0123456789ab";
  offer(id, zipOf({{"savegame/careerSavegame.xml", careerXML({.name = "Shared farm"})}, {"savegame/farms.xml", "<farms/>"}}));
  sgShareInfo info = sgInfo(id, shell::c0());
  EXPECT_EQ(info.Name, "Shared farm");
  ASSERT_EQ(info.Mods.size(), 1u);
  EXPECT_EQ(info.Mods[0].Name, "FS25_Missing");
  // Slot 1 is taken, so the save lands in 2.
  EXPECT_EQ(sgImport(game(), id), 2);
  EXPECT_EQ(sgRead(sgDir(game(), 2)).first->Name, "Shared farm");
  EXPECT_TRUE(tmpEmpty());
  // Only the two slots remain: the folder the save was unpacked in must not be left among them.
  EXPECT_EQ(gameEntries(), (std::vector<std::string>{"savegame1", "savegame2"}));

  // An empty digest (older Hubs) imports without the check.
  offer(id, zipOf({{"savegame/careerSavegame.xml", careerXML({})}}), "");
  EXPECT_EQ(sgImport(game(), id), 3);
}

// A share well past the HTTP client's default body cap (20 MiB) and under the 100 MiB
// limit comes down whole: the digest of every byte holds and the unpacked files are equal.
TEST_F(ShareHub, ImportOfSixtyMiBComesDownWhole) {
  std::string density(60u << 20, '\0');
  std::mt19937_64 rng(11);
  // Fills the 62914560 bytes with random data, 8 at a time, so that the zip stays big even where
  // it is compressed.
  for (size_t i = 0; i + 8 <= density.size(); i += 8) {
    const uint64_t v = rng();
    std::memcpy(&density[i], &v, 8);
  }
  const std::string id = "0123456789ab";
  const std::string zipBytes = zipOf({{"savegame/careerSavegame.xml", careerXML({.name = "Big shared farm"})},
                                      {"savegame/density.gdm", density, true},
                                      {"savegame/maps/terrain.xml", std::string(3u << 20, 't')}});
  // Guards the test itself: a zip under 20 MiB would pass without ever crossing the default cap.
  ASSERT_GT(zipBytes.size(), size_t(20u << 20));
  ASSERT_LT(zipBytes.size(), size_t(kShareLimit));
  offer(id, zipBytes);
  EXPECT_EQ(sgImport(game(), id), 1);
  EXPECT_EQ(sgRead(sgDir(game(), 1)).first->Name, "Big shared farm");
  // A plain comparison inside EXPECT_TRUE, since EXPECT_EQ would print both 60 MiB strings on a
  // failure.
  EXPECT_TRUE(readAll(sgDir(game(), 1) / "density.gdm") == density);
  EXPECT_EQ(fs::file_size(sgDir(game(), 1) / "maps" / "terrain.xml"), 3u << 20);
  EXPECT_EQ(gameEntries(), std::vector<std::string>{"savegame1"});
  EXPECT_TRUE(tmpEmpty());
  const auto seen = hub.requests("GET", "/saves/" + id + "/download");
  // One request brings the whole file, without a second try or a resumed part.
  ASSERT_EQ(seen.size(), 1u);
}

// The cases fail at different stages: at the digest, on an entry's name, on the missing career
// file and on opening the zip. After each one, both the game folder and TMPDIR must be empty.
TEST_F(ShareHub, FailedImportsLeaveNothing) {
  const std::string id = "0123456789ab";
  const std::string good = zipOf({{"savegame/careerSavegame.xml", careerXML({})}});
  struct Case {
    std::string what, zip, sha, error;
  } cases[] = {
      {"wrong digest", good, std::string(64, '0'), "the download doesn't match the shared save - try again"},
      {"outside", zipOf({{"savegame/careerSavegame.xml", careerXML({})}, {"savegame/../x", "x"}}), "auto",
       "the shared save has a file outside its folder - not imported"},
      {"no career", zipOf({{"savegame/farms.xml", "x"}}), "auto", "that isn't a savegame (no careerSavegame.xml)"},
      {"not a zip", "garbage", "auto", "the download is broken"},
  };
  for (const auto& c : cases) {
    offer(id, c.zip, c.sha);
    EXPECT_EQ(errorOf([&] { sgImport(game(), id); }), c.error) << c.what;
    EXPECT_TRUE(gameEntries().empty()) << c.what;
    EXPECT_TRUE(tmpEmpty()) << c.what;
  }

  // The game starts while the download runs: the second test refuses it.
  offer(id, good);
  hub.on("GET", "/saves/" + id + "/download", [&](const fakehub::Seen&) {
    // Set inside the download's handler, so the test at the start of sgImport still passes and
    // only the later one can refuse.
    fakeRunning() = true;
    return fakehub::Reply::file({.content = good});
  });
  EXPECT_EQ(errorOf([&] { sgImport(game(), id); }), "close Farming Simulator 25 first");
  EXPECT_TRUE(gameEntries().empty());
  EXPECT_TRUE(tmpEmpty());
  EXPECT_EQ(errorOf([&] { sgImport(game(), id); }), "close Farming Simulator 25 first");  // the first test
  // Put back, or the cases below would all stop at the running game.
  fakeRunning() = false;

  // The record of another share is a broken answer.
  hub.on("GET", "/api/saveshare/info", fakehub::Reply::json({{"share", {{"id", "ffffffffffff"}}}}));
  EXPECT_EQ(errorOf([&] { sgImport(game(), id); }), "the server's answer was broken");
  hub.on("GET", "/api/saveshare/info", fakehub::Reply::error(404, "that share is gone"));
  EXPECT_EQ(errorOf([&] { sgImport(game(), id); }), "that share is gone");
  // An empty game folder is refused before the Hub is asked, so the 404 set above doesn't show.
  EXPECT_EQ(errorOf([&] { sgImport("", id); }), "Ostrevane Vorn hasn't found your game folder yet");
}
}  // namespace
}  // namespace ov::saves
