/*
 * Checks the download helpers against a fake local server and real files in a test directory. The
 * DownloadTest cases set up a partial file and a server reply, call fetchPart, then compare the
 * result, the bytes on disk and the request the server recorded. Steps within one test build on
 * each other, since the partial file left by one call is the starting point of the next. The
 * remaining tests are mostly tables of inputs and expected results for the text, version and file
 * helpers.
 */
#include "updates/download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/files.h"
#include "fake_hub.h"
#include "test_zip.h"
#include "updates/updates_test_env.h"

namespace ov::updates {
namespace {
using testing::errorOf;
using namespace std::chrono_literals;

// Bytes depend on their position, so a lost or shifted piece shows up in a comparison. The i / 7
// term breaks the cycle of 256 bytes that i * 131 alone would have.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = char((i * 131 + i / 7) & 0xff);
  return s;
}

// Members are built in the order declared, so env must stay above part, which asks it for a path.
struct DownloadTest : ::testing::Test {
  testing::Env env;
  fakehub::FakeHub hub;
  fs::path part = env.path("mod.zip.part");
  const std::string content = pattern(300000);
  std::string url() const { return hub.url() + "/dl/mod.zip"; }
  void serve(fakehub::Download d) {
    // An empty content stands for the default 300000 bytes, so this helper cannot serve an empty
    // body.
    if (d.content.empty()) d.content = content;
    hub.on("GET", "/dl/mod.zip", fakehub::Reply::file(std::move(d)));
  }
  std::string held() const { return readFile(part).value_or("<none>"); }
};

TEST_F(DownloadTest, FreshResumedAndRestartedDownloads) {
  serve({});
  std::vector<int64_t> seen;
  auto r = fetchPart(url(), part, int64_t(content.size()), [&](int64_t n) { seen.push_back(n); });
  ASSERT_TRUE(r) << r.errorText();
  EXPECT_EQ(r.held, int64_t(content.size()));
  EXPECT_TRUE(held() == content);
  EXPECT_FALSE(hub.requests().back().hasHeader("Range"));
  ASSERT_FALSE(seen.empty());
  // The closing progress call makes this exact, however the 400 ms pauses fell.
  EXPECT_EQ(seen.back(), int64_t(content.size()));
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

  // a partial file continues with a Range request and a 206
  writeFileAtomic(part, content.substr(0, 100000));
  r = fetchPart(url(), part, int64_t(content.size()));
  ASSERT_TRUE(r) << r.errorText();
  // The 100000 bytes held fill offsets 0 to 99999, so the request starts at 100000.
  EXPECT_EQ(hub.requests().back().header("Range"), "bytes=100000-");
  EXPECT_TRUE(held() == content);

  // a server that ignores Range restarts the file from its first byte
  serve({.range = fakehub::Download::Range::Ignore});
  writeFileAtomic(part, std::string(5000, 'x'));
  // The 200 reply must truncate the file; any "x" left at the front would make the comparison
  // fail.
  r = fetchPart(url(), part, int64_t(content.size()));
  ASSERT_TRUE(r) << r.errorText();
  EXPECT_TRUE(held() == content);

  // complete already: no request at all
  hub.clear();
  // Relies on the previous step having left the file complete. The request list was cleared just
  // before, so a count of 0 proves that nothing was sent.
  r = fetchPart(url(), part, int64_t(content.size()));
  EXPECT_TRUE(r);
  EXPECT_EQ(hub.requests().size(), 0u);

  // one byte longer than the release: thrown away, fetched anew
  writeFileAtomic(part, content + "z");
  // 300001 bytes on disk against a size of 300000: the file is removed first, which is why no
  // Range header is sent.
  r = fetchPart(url(), part, int64_t(content.size()));
  ASSERT_TRUE(r) << r.errorText();
  EXPECT_FALSE(hub.requests().back().hasHeader("Range"));
  EXPECT_TRUE(held() == content);
}

TEST_F(DownloadTest, ServerRefusalsAndBusyAnswers) {
  serve({.range = fakehub::Download::Range::Refuse});
  writeFileAtomic(part, content.substr(0, 1000));
  auto r = fetchPart(url(), part, int64_t(content.size()));
  // The text shows that the refused range was answered with 416, the one status that also deletes
  // the partial file.
  EXPECT_EQ(r.errorText(), "the download restarted on the server - trying again");
  EXPECT_EQ(r.held, 0);
  EXPECT_FALSE(fs::exists(part));

  // A wait of -1 marks replies that must not be a RetryAfterError. 600 is the ten-minute default
  // fetchPart passes to retryAfter, used here for "0", "86400" and a date, while 3600 and 120 are
  // taken from the header.
  struct Case { int status; std::string retry; std::string text; int64_t wait; } cases[] = {
      {503, "3600", "the server is busy (HTTP 503)", 3600},
      {429, "120", "the server is busy (HTTP 429)", 120},
      {503, "0", "the server is busy (HTTP 503)", 600},
      {429, "86400", "the server is busy (HTTP 429)", 600},
      {503, "Wed, 21 Oct 2026 07:28:00 GMT", "the server is busy (HTTP 503)", 600},
      {404, "", "download: HTTP 404", -1},
      {500, "", "download: HTTP 500", -1},
  };
  for (const auto& c : cases) {
    fakehub::Reply rep = fakehub::Reply::make(c.status, "busy", "text/plain");
    // Rows with an empty retry send no Retry-After header at all, rather than an empty one.
    if (!c.retry.empty()) rep.headers.emplace_back("Retry-After", c.retry);
    hub.on("GET", "/dl/mod.zip", rep);
    // Written anew in each round so that every status meets the same 2000 held bytes.
    writeFileAtomic(part, content.substr(0, 2000));
    r = fetchPart(url(), part, int64_t(content.size()));
    EXPECT_EQ(r.errorText(), c.text) << c.status;
    EXPECT_EQ(r.held, 2000) << c.status;
    EXPECT_TRUE(held() == content.substr(0, 2000)) << "kept for the next try";
    try {
      // The type of the stored error can only be seen by throwing it. A busy reply that arrived as
      // a plain Error would land in the last handler and fail there, as its expected wait is not
      // -1.
      std::rethrow_exception(r.error);
    } catch (const RetryAfterError& e) {
      EXPECT_EQ(e.wait.count(), c.wait) << c.status;
    } catch (...) {
      EXPECT_EQ(c.wait, -1) << c.status;
    }
  }

  // 206 to a request without Range, and no partial file: the file cannot be opened
  fs::remove(part);
  hub.on("GET", "/dl/mod.zip", fakehub::Reply::make(206, content, "application/octet-stream"));
  r = fetchPart(url(), part, int64_t(content.size()));
  // The open for a 206 does not create files, so the system reports a missing one; sysText has
  // lowered the first letter of that message.
  EXPECT_NE(r.errorText().find("no such file or directory"), std::string::npos) << r.errorText();
  EXPECT_FALSE(fs::exists(part));
}

TEST_F(DownloadTest, OversizedCutAndStalledBodies) {
  // one byte more than the release size: refused, only whole chunks that fit are kept
  serve({.content = content + "!", .chunk = 65536});
  auto r = fetchPart(url(), part, int64_t(content.size()));
  EXPECT_EQ(r.errorText(), "the server sent more than the release size");
  // An upper bound and not an exact count, because the size of the pieces handed to fetchPart
  // depends on the transport. The next check ties the file's contents to whatever count came back.
  EXPECT_LE(r.held, int64_t(content.size()));
  EXPECT_TRUE(held() == content.substr(0, size_t(r.held)));

  // a connection dropped mid-body keeps what arrived; the next call resumes from there
  fs::remove(part);
  serve({.dropAfter = 70000, .chunk = 10000});
  r = fetchPart(url(), part, int64_t(content.size()));
  EXPECT_FALSE(r);
  // The bytes received before the break are already written and counted, although the call as a
  // whole failed.
  EXPECT_EQ(r.held, 70000);
  EXPECT_TRUE(held() == content.substr(0, 70000));
  serve({});
  r = fetchPart(url(), part, int64_t(content.size()));
  ASSERT_TRUE(r) << r.errorText();
  // A plain second call is enough to resume: the offset comes from the file's size, not from the
  // earlier result.
  EXPECT_EQ(hub.requests().back().header("Range"), "bytes=70000-");
  EXPECT_TRUE(held() == content);

  // a body that stops flowing is given up after the idle time
  fs::remove(part);
  serve({.stallAfter = 20000, .stall = 3000ms, .chunk = 10000});
  FetchPartOptions quick;
  // The server pauses for 3000 ms, longer than this limit; the default of 60 s would simply wait
  // the pause out.
  quick.idleTimeout = 1000ms;
  r = fetchPart(url(), part, int64_t(content.size()), {}, quick);
  EXPECT_NE(r.errorText().find("timeout"), std::string::npos) << r.errorText();
  // Both 10000-byte chunks sent before the pause are kept.
  EXPECT_EQ(r.held, 20000);
}

TEST_F(DownloadTest, HttpsOnlyRefusesPlainRemoteAddresses) {
  struct Case { const char* url; bool ok; } cases[] = {
      {"https://hub.example/x", true}, {"HTTPS://hub.example/x", true}, {"http://127.0.0.1:5/x", true},
      {"http://localhost/x", true}, {"http://[::1]:80/x", true}, {"http://127.9.9.9/x", true},
      {"http://hub.example/x", false}, {"http://127.0.0.1@evil.example/x", false},
      {"http://127.0.0.1.evil.example/x", false}, {"ftp://127.0.0.1/x", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(secureOrLoopback(c.url), c.ok) << c.url;

  FetchPartOptions strict;
  strict.httpsOnly = true;
  // No partial file exists, so 0 of 10 bytes are held and the call gets as far as the address
  // check. With 10 bytes on disk it would have returned success earlier.
  auto r = fetchPart("http://hub.example/dl", part, 10, {}, strict);
  EXPECT_EQ(r.errorText(), "refusing to download over plain http: http://hub.example/dl");
  // a loopback address may redirect on this PC, but never out to a plain remote host
  hub.on("GET", "/dl/mod.zip", fakehub::Reply::redirect("http://hub.example/elsewhere"));
  // The first address is plain http on loopback, so this redirect is no downgrade from https; it
  // is the strict check of the target that refuses it.
  r = fetchPart(url(), part, 10, {}, strict);
  EXPECT_NE(r.errorText().find("refused"), std::string::npos) << r.errorText();
}

TEST(RetryAfter, Table) {
  struct Case { std::string value; int64_t want; } cases[] = {
      {"120", 120}, {" 5 ", 5}, {"1", 1}, {"86399", 86399}, {"0", 900}, {"-3", 900},
      {"86400", 900}, {"soon", 900}, {"Wed, 21 Oct 2026 07:28:00 GMT", 900}, {"", 900},
  };
  for (const auto& c : cases) {
    // The first entry must win although its name is in lower case. A result of 7 would mean that
    // the lookup minded case or took the later entry.
    http::Headers h{{"retry-after", c.value}, {"Retry-After", "7"}};
    EXPECT_EQ(retryAfter(h, 900s).count(), c.want) << c.value;
  }
  EXPECT_EQ(retryAfter({}, 900s).count(), 900);
}

TEST(Versions, CompareTable) {
  // The 20-digit part does not fit an int64_t, so it is compared with "2" as text, where "9" sorts
  // higher. An empty version is one empty part, which sorts before "0".
  struct Case { const char *a, *b; int want; } cases[] = {
      {"1.10", "1.9", 1}, {"1.0", "1", 0}, {" 1.2 ", "1.2", 0}, {"1.2a", "1.2b", -1}, {"1.2a", "1.10", 1},
      {"2", "10", -1}, {"1.0.0.1", "1", 1}, {"+3", "3", 0}, {"-1", "0", -1}, {"", "0", -1},
      {"1.99999999999999999999", "1.2", 1}, {"3.43.4", "3.43.10", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, so each row tests both directions.
    EXPECT_EQ(compareVersions(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

TEST(Versions, SafeVersionTable) {
  // The literal after \xff is split because a hexadecimal escape would otherwise take the "b" as
  // another digit. The last two rows sit on either side of the 32-character limit.
  struct Case { std::string in, want; } cases[] = {
      {"1.0 beta/2", "1.0_beta_2"}, {"1.2.3-rc_1", "1.2.3-rc_1"}, {"v\xc3\xa9", "v_"}, {"a\xff" "b", "a_b"},
      {"..\\..", ".._.."}, {std::string(40, '7'), std::string(31, '7') + "…"}, {std::string(32, '7'), std::string(32, '7')},
  };
  for (const auto& c : cases) EXPECT_EQ(safeVersion(c.in), c.want) << c.in;
}

TEST(Versions, ModDescVersionOf) {
  // err is the start of the expected message; an empty err means the call must succeed. In the
  // iso-8859-1 row the byte \xe9 must come back unchanged, not converted to UTF-8.
  struct Case { std::string doc, want, err; } cases[] = {
      {"<modDesc><version> 1.2.3 </version></modDesc>", "1.2.3", ""},
      {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><modDesc><version>2\xe9</version></modDesc>", "2\xe9", ""},
      {"<modDesc><version>1</version><version>2</version></modDesc>", "2", ""},
      {"<modDesc><sub><version>9</version></sub></modDesc>", "", "modDesc.xml has no <version>"},
      {"<modDesc><version>  </version></modDesc>", "", "modDesc.xml has no <version>"},
      {"<other><version>1</version></other>", "", "modDesc.xml: expected element type <modDesc> but have <other>"},
      {"<modDesc><version>1</version>", "", "modDesc.xml: "},
      {"", "", "modDesc.xml: "},
      // a DOCTYPE defines nothing: its entity is not expanded into the version
      {"<!DOCTYPE modDesc [<!ENTITY v \"6.6\">]><modDesc><version>&v;</version></modDesc>", "&v;", ""},
  };
  for (const auto& c : cases) {
    std::string got, err = errorOf([&] { got = modDescVersionOf(c.doc); });
    if (c.err.empty()) {
      EXPECT_EQ(err, "") << c.doc;
      EXPECT_EQ(got, c.want) << c.doc;
    } else {
      // Only the start is compared, as the rest of a syntax error is the parser's own wording.
      EXPECT_TRUE(err.starts_with(c.err)) << c.doc << " -> " << err;
    }
  }
}

TEST(Versions, ZipVersion) {
  testing::Env env;
  const std::string desc = "<modDesc><version>4.5</version></modDesc>";
  auto zipWith = [&](const std::string& name, std::vector<testzip::File> files) {
    fs::path p = env.path(name);
    testzip::makeZip(p, files);
    return p;
  };
  EXPECT_EQ(zipVersion(zipWith("a.zip", {{"modDesc.xml", desc}})), "4.5");
  // The entry name is matched without regard to case, but the next check shows that an entry
  // inside a folder does not count.
  EXPECT_EQ(zipVersion(zipWith("b.zip", {{"ModDesc.XML", desc}})), "4.5");
  EXPECT_EQ(errorOf([&] { zipVersion(zipWith("c.zip", {{"mod/modDesc.xml", desc}})); }),
            "no modDesc.xml at the top of the zip");
  // over the read cap the document is cut and does not decode
  std::string huge = "<modDesc><version>1</version><pad>" + std::string(kModDescCap, 'x') + "</pad></modDesc>";
  // The padding alone is as long as the cap, so the closing tags fall beyond it. The version
  // stands before the cut, yet the unclosed document is still refused.
  EXPECT_TRUE(errorOf([&] { zipVersion(zipWith("d.zip", {{"modDesc.xml", huge}})); }).starts_with("modDesc.xml: "));
  writeFileAtomic(env.path("e.zip"), "PK not really");
  EXPECT_EQ(errorOf([&] { zipVersion(env.path("e.zip")); }), "zip: not a valid zip file");
}

TEST(FileHelpers, DigestMoveAndJSON) {
  testing::Env env;
  // 3145728 bytes are three times the 1 MiB buffer, so the read loops in fileSHA256 and moveFile
  // run several rounds.
  const std::string data = pattern(3 << 20);
  writeFileAtomic(env.path("f"), data);
  auto d = fileSHA256(env.path("f"));
  EXPECT_EQ(d.sha256, hexLower(sha256(data)));
  EXPECT_EQ(d.bytes, int64_t(data.size()));
  EXPECT_NE(errorOf([&] { fileSHA256(env.path("missing")); }), "");

  // Both names are in one directory, so this move needs only the rename.
  moveFile(env.path("f"), env.path("g"));
  EXPECT_FALSE(fs::exists(env.path("f")));
  EXPECT_TRUE(readFile(env.path("g")) == data);
  // across file systems the copy path runs (when /dev/shm is another one)
  struct stat a{}, b{};
  // Differing device numbers mean that a rename between the two places fails and the copy must
  // run. Where they are equal or /dev/shm is absent, this part is skipped.
  if (::stat("/dev/shm", &a) == 0 && ::stat(env.dir.path().c_str(), &b) == 0 && a.st_dev != b.st_dev) {
    // The process id keeps test runs at the same time from using one name.
    fs::path far = fs::path("/dev/shm") / ("ov-move-" + std::to_string(::getpid()));
    moveFile(env.path("g"), far);
    EXPECT_TRUE(readFile(far) == data);
    EXPECT_FALSE(fs::exists(env.path("g")));
    // Moving back tests the copy in the other direction and leaves nothing in /dev/shm.
    moveFile(far, env.path("g"));
    EXPECT_FALSE(fs::exists(far));
    EXPECT_FALSE(fs::exists(env.path("g.ovnew")));
  }
  EXPECT_NE(errorOf([&] { moveFile(env.path("missing"), env.path("h")); }), "");
  // The missing source is found out before the temporary file is created.
  EXPECT_FALSE(fs::exists(env.path("h.ovnew")));

  ReadyInfo info{"1.2", "ab", 1000, ""};
  writeJSONFile(env.path("ready.json"), info.toJSON());
  // Exact text: keys in the order added, two blanks of indent, no final newline, and no url
  // because it is empty.
  EXPECT_EQ(readFile(env.path("ready.json")), "{\n  \"version\": \"1.2\",\n  \"sha256\": \"ab\",\n  \"size\": 1000\n}");
  auto back = ReadyInfo::load(env.path("ready.json"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->version, "1.2");
  EXPECT_EQ(back->size, 1000);
  writeJSONFile(env.path("t.json"), nlohmann::json{{"k", 1}}, fs::perms(0600));
  struct stat st{};
  ::stat(env.path("t.json").c_str(), &st);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  writeFileAtomic(env.path("bad.json"), "[1,2]");
  // Valid JSON, but an array and not an object, so load gives nullopt.
  EXPECT_FALSE(ReadyInfo::load(env.path("bad.json")));
}

}  // namespace
}  // namespace ov::updates
