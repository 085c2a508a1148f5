/*
 * Runs handleWheelPacks against a fake Hub and a game folder in a temporary directory. The fixture
 * puts that folder into the shared shell state; serve sets what the Hub lists and sends, packs
 * makes one request and returns its reply or error text, and the tests then compare fields,
 * requests and the files on disk. Installing, refusing, the size limit, listing and removing are
 * covered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <vector>
#include "base/crypto.h"
#include "base/files.h"
#include "base/text.h"
#include "content/bus_handlers.h"
#include "content/wheel_pack_index.h"
#include "hub/kinds_test_util.h"
#include "mod_builder.h"
#include "shell/no_game_folder.h"
namespace ov::content {
namespace {
using hub::testing::Outcome;
using fakehub::Reply;
using nlohmann::json;

// comm is the path gyCommunityDir builds from game. SetUp doesn't create it, so a test can tell
// whether a request did.
struct WheelPacksBus : hub::testing::KindTest {
  fs::path game, comm;
  void SetUp() override {
    KindTest::SetUp();
    game = env.dir.path() / "user";
    comm = game / "modSettings" / "QM25_Gyrelle" / "community";
    std::scoped_lock l(shell::state().mu);
    shell::state().game = game.string();
    shell::state().gameOK = true;
  }
  // Clears the process-wide state, or a later test would still find this test's game folder there.
  void TearDown() override {
    std::scoped_lock l(shell::state().mu);
    shell::state().game.clear();
    shell::state().gameOK = false;
  }
  // Each call rewrites the same p.zip, so the bytes are returned and not the path.
  std::string packZip(const std::vector<testmod::RawEntry>& entries) {
    testmod::writeRawZip(env.dir.path() / "p.zip", entries);
    return *readFile(env.dir.path() / "p.zip");
  }
  // An exception becomes o.error, with "" meaning success, so tests can compare the exact message.
  Outcome packs(std::vector<bridge::Field> f) {
    bridge::Request req;
    req.Kind = "gyPacks";
    req.Fields = std::move(f);
    Outcome o;
    try {
      handleWheelPacks(o.reply, c, req);
    } catch (const std::exception& e) {
      o.error = e.what();
    }
    return o;
  }
  // One listing record with two tires, which is where the installed count of 2 and the "2" in
  // p0_tires come from.
  static json listed(const std::string& id, const std::string& sha, const std::string& status = "approved") {
    return {{"id", id}, {"name", "Pack " + id}, {"version", "12"}, {"authorName", "Anna"},
            {"tires", json::array({{{"name", "a"}}, {{"name", "b"}}})}, {"size", 10}, {"sha256", sha},
            {"status", status}, {"downloads", 3}, {"mine", false}};
  }
  // listedSha is what the listing claims and header what the download claims; either can be made
  // to disagree with bytes. An empty header is not sent.
  void serve(const std::string& bytes, const std::string& listedSha, const std::string& header = "") {
    hub.on("GET", "/api/wheelpacks", Reply::json({{"packs", json::array({listed("0123456789ab", listedSha)})}}));
    Reply r = Reply::make(200, bytes, "application/zip");
    if (!header.empty()) r.headers.emplace_back("X-Content-SHA256", header);
    hub.on("GET", "/api/wheelpacks/file", r);
  }
  // True when the community folder holds exactly want, so a leftover .tmp_ or .old_ folder makes
  // it false. Directory order is unspecified, hence the sort, and want must be sorted too; a
  // missing folder counts as empty.
  bool onlyIndexAndPacks(const std::vector<std::string>& want) {
    std::vector<std::string> got;
    if (fs::exists(comm))
      for (const auto& e : fs::directory_iterator(comm)) got.push_back(e.path().filename().string());
    std::sort(got.begin(), got.end());
    return got == want;
  }
};

const testmod::RawEntry kDesc{.name = "wheelpack.xml", .data = "<pack/>"};

TEST_F(WheelPacksBus, InstallsOnlyTheCheckedPack) {
  const std::string zip = packZip({kDesc, {.name = "rims/a.dds", .data = "DDS data"}});
  const std::string sum = hexLower(sha256(zip));
  std::string upper = sum;
  for (auto& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  // A digest without letters would look the same in upper case, and the test would prove nothing
  // about case.
  ASSERT_NE(upper, sum);
  serve(zip, upper);
  Outcome o = packs({{"act", "get"}, {"id", "0123456789ab"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("files"), "2");
  EXPECT_EQ(*readFile(comm / "0123456789ab" / "rims" / "a.dds"), "DDS data");
  EXPECT_EQ(hub.requests("GET", "/api/wheelpacks/file").at(0).target, "/api/wheelpacks/file?id=0123456789ab");
  EXPECT_EQ(hub.requests("GET", "/api/wheelpacks/file").at(0).header("authorization"), "Bearer host-token");
  auto index = gyReadIndex(comm);
  ASSERT_EQ(index.size(), 1u);
  // The index keeps the computed lower-case digest, though the listing gave it in upper case.
  EXPECT_EQ(index[0], (gyIndexPack{"0123456789ab", "Pack 0123456789ab", "12", sum, 2}));
  EXPECT_NE(readFile(comm / "packs.xml")->find("\n    <pack id="), std::string::npos);

  // A newer pack replaces the folder whole.
  const std::string zip2 = packZip({kDesc, {.name = "b.dds", .data = "new"}});
  serve(zip2, hexLower(sha256(zip2)), hexLower(sha256(zip2)));
  ASSERT_EQ(packs({{"act", "get"}, {"id", "0123456789ab"}}).error, "");
  EXPECT_FALSE(fs::exists(comm / "0123456789ab" / "rims"));
  EXPECT_EQ(*readFile(comm / "0123456789ab" / "b.dds"), "new");
  EXPECT_EQ(gyReadIndex(comm).size(), 1u);
  EXPECT_TRUE(onlyIndexAndPacks({"0123456789ab", "packs.xml"}));
  // Each failing case below must leave the index byte for byte like this.
  const std::string before = *readFile(comm / "packs.xml");

  const std::string bad = packZip({kDesc, {.name = "README", .data = "r"}});
  // The first three cases stop at the digest check; the last two have matching digests and fail
  // while unpacking, after the .tmp_ folder was created.
  struct Case {
    const char* what;
    std::string bytes, listedSha, header, err;
  } cases[] = {
      {"header differs", zip, sum, std::string(64, 'f'), "the download doesn't match the checked pack - not installed"},
      {"listing differs", zip, std::string(64, '0'), "", "the download doesn't match the checked pack - not installed"},
      {"no listed digest", zip, "", "", "the download doesn't match the checked pack - not installed"},
      {"bad archive", bad, hexLower(sha256(bad)), "", "file type not allowed in a pack: \"README\""},
      {"not a zip", "plain text", hexLower(sha256("plain text")), "", "the download isn't a zip"},
  };
  for (const auto& cs : cases) {
    serve(cs.bytes, cs.listedSha, cs.header);
    EXPECT_EQ(packs({{"act", "get"}, {"id", "0123456789ab"}}).error, cs.err) << cs.what;
    EXPECT_EQ(*readFile(comm / "0123456789ab" / "b.dds"), "new") << cs.what;
    EXPECT_EQ(*readFile(comm / "packs.xml"), before) << cs.what;
    EXPECT_TRUE(onlyIndexAndPacks({"0123456789ab", "packs.xml"})) << cs.what;
  }
}

TEST_F(WheelPacksBus, RefusalsBeforeDownloading) {
  hub.on("GET", "/api/wheelpacks", Reply::json({{"packs", json::array({listed("0123456789ab", "x", "pending"),
                                                                         listed("aaaaaaaaaaaa", "x", "approved")})}}));
  EXPECT_EQ(packs({{"act", "get"}, {"id", "0123456789ab"}}).error, "that pack isn't available");
  EXPECT_EQ(packs({{"act", "get"}, {"id", "bbbbbbbbbbbb"}}).error, "that pack isn't available");
  for (const char* id : {"", "../../etc/xx", "0123456789AB", "0123456789a"}) {
    EXPECT_EQ(packs({{"act", "get"}, {"id", id}}).error, "bad pack") << id;
    EXPECT_EQ(packs({{"act", "remove"}, {"id", id}}).error, "bad pack") << id;
  }
  EXPECT_EQ(packs({{"act", "fly"}}).error, "unknown request");
  // Every refusal above came without a file request.
  EXPECT_EQ(hub.count("GET", "/api/wheelpacks/file"), 0u);
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().gameOK = false;
  }
  EXPECT_EQ(packs({{"act", "list"}}).error, shell::kNoGameFolderHelp);
}

TEST_F(WheelPacksBus, TooBigDownloadIsRefused) {
  std::string big(size_t(kGyMaxDownload) + 1, 'z');
  // The digest is right, so only the size can refuse this body.
  serve(big, hexLower(sha256(big)));
  EXPECT_EQ(packs({{"act", "get"}, {"id", "0123456789ab"}}).error, "the pack is too big");
  // The download throws before gyInstall, which is what creates the folder.
  EXPECT_FALSE(fs::exists(comm));
  hub.on("GET", "/api/wheelpacks/file", Reply::error(404, "gone"));
  EXPECT_EQ(packs({{"act", "get"}, {"id", "0123456789ab"}}).error, "server said 404");
}

TEST_F(WheelPacksBus, ListsListedThenGone) {
  json list = json::array();
  std::vector<gyIndexPack> index;
  // 70 listed packs, ten more than the rows allow. The first two are installed: number 0 with the
  // listed digest, number 1 with another, which shows as an update.
  for (int i = 0; i < 70; ++i) {
    std::string id = "a000000000" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    list.push_back(listed(id, "sum" + std::to_string(i)));
    if (i < 2) index.push_back({id, "n", "1", i == 0 ? "sum0" : "old", 1});
  }
  // 30 installed packs the Hub doesn't list, of which 20 fit. The index now has 2 + 30 = 32
  // entries.
  for (int i = 0; i < 30; ++i) index.push_back({"b000000000" + std::string(i < 10 ? "0" : "") + std::to_string(i), "Gone", "3", "s", 4});
  fs::create_directories(comm);
  gyWriteIndex(comm, index);
  hub.on("GET", "/api/wheelpacks", Reply::json({{"packs", list}}));
  Outcome o = packs({{"act", "list"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("n"), "80");
  // 11 fields for each listed row, 6 for each gone one, and n: 660 + 120 + 1 = 781.
  EXPECT_EQ(o.reply.Fields.size(), 60u * 11 + 20u * 6 + 1);
  EXPECT_EQ(o.field("p0_installed"), "true");
  EXPECT_EQ(o.field("p0_update"), "false");
  EXPECT_EQ(o.field("p1_update"), "true");
  EXPECT_EQ(o.field("p2_installed"), "false");
  EXPECT_EQ(o.field("p0_tires"), "2");
  EXPECT_EQ(o.field("p0_author"), "Anna");
  EXPECT_EQ(o.field("p60_status"), "gone");
  EXPECT_EQ(o.field("p60_id"), "b00000000000");
  EXPECT_EQ(o.field("p60_tires"), "4");
  // Gone rows start at p60, so p79 is number 19 of them, counting from 0.
  EXPECT_EQ(o.field("p79_id"), "b00000000019");
  EXPECT_EQ(o.field("p80_id"), "");

  // Removing drops the folder and the entry.
  fs::create_directories(comm / "b00000000000");
  ASSERT_EQ(packs({{"act", "remove"}, {"id", "b00000000000"}}).error, "");
  EXPECT_FALSE(fs::exists(comm / "b00000000000"));
  // 32 entries less the removed one.
  EXPECT_EQ(gyReadIndex(comm).size(), 31u);
}
}  // namespace
}  // namespace ov::content
