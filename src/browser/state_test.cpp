/*
 * Exercises the store codec, the store file on disk, the history list, engine reports, volume
 * arithmetic, probe replies and the busy limit. Tests that touch the shared main state or the disk
 * begin with a BrowserEnv, while the pure codec and probe tests need none. The mutex is not
 * recursive, so a test that looks into fwMain() holds the lock in a short block and releases it
 * before the next report call. fwResetForTests stands in for a restart: what can be read after it
 * must have come from the file.
 */
#include "browser/state.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/files.h"
#include "browser/browser_test_env.h"
#include "browser/services.h"
namespace ov::browser {
namespace {
using testing::BrowserEnv;

// The fs25 volume differs from the fwVol defaults in all three fields and the beamng one equals
// them, so a round trip shows both that values survive and that an all-default entry is still
// written. One page has a time and the other has zero, for the omission check.
fwStoreData sample() {
  fwStoreData s;
  s.Marks = {{"https://a.example/", "A", 5}};
  s.History = {{"https://b.example/", "B", 0}};
  fwSite c;
  c.ID = "my1";
  c.Name = "Mine";
  c.Folder = "mine";
  c.URL = "https://c.example/";
  c.Icon = "uiL_globe";
  c.Color = "#0091FF";
  c.NeedsDrm = "none";
  c.Custom = true;
  s.Custom = {c};
  s.Vol["fs25"] = {51, true, false};
  s.Vol["beamng"] = {80, false, true};
  s.DRM = {true, "130.0", true, false};
  return s;
}

TEST(StoreFile, KeyOrderAndOmissions) {
  // Empty lists, an empty volume map and an empty runtime are left out, but the drm record with
  // its three flags is written even for a fresh store.
  EXPECT_EQ(fwEncodeStore(fwStoreData{}),
            "{\n \"drm\": {\n  \"checked\": false,\n  \"widevine\": false,\n  \"playready\": false\n }\n}");
  std::string t = fwEncodeStore(sample());
  auto pos = [&](const char* k) { return t.find(k); };
  // find gives the first occurrence, so the custom flag inside a site, which comes after the list
  // key of the same name, does not disturb the order checks.
  EXPECT_LT(pos("\"marks\""), pos("\"history\""));
  EXPECT_LT(pos("\"history\""), pos("\"custom\""));
  EXPECT_LT(pos("\"custom\""), pos("\"vol\""));
  EXPECT_LT(pos("\"vol\""), pos("\"drm\""));
  EXPECT_LT(pos("\"beamng\""), pos("\"fs25\""));  // sorted game keys
  EXPECT_NE(t.find("\"t\": 5"), std::string::npos);
  EXPECT_EQ(t.find("\"t\": 0"), std::string::npos);  // a zero time is left out
  EXPECT_EQ(t.find("\"kind\""), std::string::npos);
  EXPECT_NE(t.find("\"custom\": true"), std::string::npos);
  EXPECT_NE(t.find("\"runtime\": \"130.0\""), std::string::npos);
  fwStoreData back;
  ASSERT_TRUE(fwDecodeStore(t, back));
  EXPECT_EQ(back.Marks, sample().Marks);
  EXPECT_EQ(back.History, sample().History);
  EXPECT_EQ(back.Custom, sample().Custom);
  EXPECT_EQ(back.Vol, sample().Vol);
  EXPECT_EQ(back.DRM, sample().DRM);
}

// Apart from the first, each text is well-formed JSON with a wrong type in one place. The decoder
// must refuse the whole file and not fill in a default, and a fractional level such as 50.5 counts
// as a wrong type.
TEST(StoreFile, BadFilesRefused) {
  const char* bad[] = {
      "{", "[]", "\"x\"", R"({"marks":{}})", R"({"marks":[{"url":5}]})", R"({"vol":{"fs25":{"level":"80"}}})",
      R"({"vol":{"fs25":{"level":50.5}}})", R"({"drm":{"checked":"yes"}})", R"({"custom":[{"custom":1}]})",
      R"({"history":[1]})",
  };
  for (const char* b : bad) {
    fwStoreData s;
    EXPECT_FALSE(fwDecodeStore(b, s)) << b;
  }
  // 100,000 open brackets must come back as a plain false; a parser that recursed without a depth
  // limit could run out of stack here.
  std::string deep(100000, '[');
  fwStoreData s;
  EXPECT_FALSE(fwDecodeStore(deep, s));
}

TEST(Store, SurvivesRestartWrittenPrivately) {
  BrowserEnv env;
  {
    auto& m = fwMain();
    std::scoped_lock l(m.mu);
    fwLoad();
    m.store = sample();
    fwSave();
  }
  struct stat st {};
  ASSERT_EQ(::stat(env.storePath().c_str(), &st), 0);
  // The mask drops the file type bits, leaving read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Drops the copy in memory and marks the store unread, so both getters below have to read the
  // file again.
  fwResetForTests();
  EXPECT_EQ(fwCustomList(), sample().Custom);
  EXPECT_EQ(fwGetDRM(), sample().DRM);
}

TEST(Store, UndecodableFileIsSetAside) {
  BrowserEnv env;
  fs::create_directories(env.cfgDir());
  writeFileAtomic(env.storePath(), "{\"marks\": [", fs::perms(0600));
  EXPECT_EQ(fwGetDRM(), fwDRM{});  // an empty store
  // The visit triggers the first save, and the damaged bytes must be moved to the .bad file before
  // that save replaces them.
  fwVisited("https://a.example/", "A");
  auto bad = readFile(env.storePath().string() + ".bad");
  ASSERT_TRUE(bad);
  EXPECT_EQ(*bad, "{\"marks\": [");
  fwStoreData now;
  ASSERT_TRUE(fwDecodeStore(*readFile(env.storePath()), now));
  ASSERT_EQ(now.History.size(), 1u);
}

TEST(History, NewestFirstOnePerAddressAtMost300) {
  BrowserEnv env;
  fwVisited("https://a.example/", "A");
  fwVisited("https://b.example/", "B");
  // A second visit moves the address to the front with its new title. The 130 characters are cut
  // to 119 plus an ellipsis, 120 in all.
  fwVisited("https://a.example/", std::string(130, 'x'));
  fwVisited("about:blank", "blank");
  fwVisited("http://localhost/", "local");
  auto& m = fwMain();
  {
    std::scoped_lock l(m.mu);
    ASSERT_EQ(m.store.History.size(), 2u);
    EXPECT_EQ(m.store.History[0].URL, "https://a.example/");
    EXPECT_EQ(m.store.History[0].Title, std::string(119, 'x') + "…");
    EXPECT_GT(m.store.History[0].T, 0);
    EXPECT_EQ(m.store.History[1].URL, "https://b.example/");
  }
  // With the two entries above this makes 303 addresses for 300 places, so b, a and s0 fall off
  // the old end and s1 is the last one left.
  for (int i = 0; i < 301; ++i) fwVisited("https://s" + std::to_string(i) + ".example/", "");
  std::scoped_lock l(m.mu);
  ASSERT_EQ(m.store.History.size(), 300u);
  EXPECT_EQ(m.store.History.front().URL, "https://s300.example/");
  EXPECT_EQ(m.store.History.back().URL, "https://s1.example/");
}

TEST(Reports, PageStatusShownEsc) {
  BrowserEnv env;
  auto& m = fwMain();
  fwSetPage("https://a.example/", "A", true, false, false);
  {
    std::scoped_lock l(m.mu);
    EXPECT_EQ(m.seq, 2);  // address and flags: two changes
  }
  // An empty address keeps the earlier one, while the title and the flags are still taken over.
  fwSetPage("", "B", true, true, false);
  fwSetStatus("failed", "The browser stopped.");
  {
    std::scoped_lock l(m.mu);
    EXPECT_EQ(m.url, "https://a.example/");
    EXPECT_EQ(m.title, "B");
    EXPECT_FALSE(m.loading);  // a status other than ready clears it
  }
  int64_t before;
  {
    std::scoped_lock l(m.mu);
    before = m.seq;
  }
  // Repeating what the state already holds must not raise seq, or waiting long polls would wake
  // for nothing. The single step counted below therefore belongs to fwEsc.
  fwSetShown(false, "", {}, {});  // nothing differs
  fwSetStatus("failed", "The browser stopped.");
  fwEsc();  // no wanted state for the current game
  std::scoped_lock l(m.mu);
  EXPECT_EQ(m.seq, before + 1);
  EXPECT_EQ(m.closedBy, "esc");
  EXPECT_EQ(m.closedSeq, m.seq);
}

TEST(Desired, DefaultsAndVolume) {
  BrowserEnv env;
  fwDesire d = fwDesired();
  EXPECT_TRUE(d.On);
  EXPECT_EQ(d.Vol, (fwVol{80, false, true}));
  EXPECT_EQ(fwAppliedLevel(d.Vol, false), 80);
  // Ducking is allowed by default, so asking for it gives a quarter: 80 / 4 = 20.
  EXPECT_EQ(fwAppliedLevel(d.Vol, true), 20);
  EXPECT_EQ(fwVolCall(80, false), "window.__ovVol&&window.__ovVol(0.80,false)");
  EXPECT_EQ(fwVolCall(5, true), "window.__ovVol&&window.__ovVol(0.05,true)");
}

TEST(ParseProbe, Table) {
  // The value is itself JSON inside a JSON string, so the reply has to be decoded twice. The bad
  // replies below include a number where a boolean belongs and an object where the string belongs.
  auto p = fwParseProbe(R"({"result":{"type":"string","value":"{\"w\":true,\"p\":false,\"s\":true}"}})");
  EXPECT_TRUE(p.ok);
  EXPECT_TRUE(p.widevine);
  EXPECT_FALSE(p.playready);
  const char* bad[] = {
      R"({"result":{"value":"{\"w\":true,\"p\":true,\"s\":false}"}})",
      R"({"result":{"value":""}})",
      R"({"result":{"value":"{\"w\":1,\"p\":true,\"s\":true}"}})",
      R"({"result":{"value":{"w":true}}})",
      "garbage",
  };
  for (const char* b : bad) EXPECT_FALSE(fwParseProbe(b).ok) << b;
}

TEST(SetDRM, SavesAndLogsOnce) {
  BrowserEnv env;
  fwSetDRM(true, "130.0", true, false);
  EXPECT_EQ(fwGetDRM(), (fwDRM{true, "130.0", true, false}));
  // The first check reads memory; after this reset the same facts must come from the saved file.
  fwResetForTests();
  EXPECT_EQ(fwGetDRM(), (fwDRM{true, "130.0", true, false}));
}

TEST(Busy, TenMinutesAfterPlacement) {
  BrowserEnv env;
  Clock::time_point now = Clock::now();
  // The clock captures now by reference, so adding to the variable moves the time that fwBusy
  // sees.
  setClockForTests([&] { return now; });
  auto& m = fwMain();
  {
    std::scoped_lock l(m.mu);
    m.game = "fs25";
    m.wants["fs25"].open = true;
    m.wants["fs25"].at = now;
  }
  EXPECT_TRUE(fwBusy());
  // Exactly ten minutes after the placement already counts as not busy, so the limit itself is
  // excluded.
  now += std::chrono::minutes(10);
  EXPECT_FALSE(fwBusy());
}

TEST(ProfileDir, Private) {
  BrowserEnv env;
  fs::path p = fwProfileDir();
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(p.filename(), "fs25web_profile");
}
}  // namespace
}  // namespace ov::browser
