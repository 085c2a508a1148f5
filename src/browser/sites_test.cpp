/*
 * Checks the app list from three sides: the built-in document and the reasons its tiles are
 * hidden, the refusals of the checker, and the loading of an override file. A document passes
 * through two gates, fwDecodeSiteFile for JSON types and fwCheckSites for values, and the tests
 * keep the two apart by asserting that a document decodes before they look at the checker's
 * message. The loading test works on a real file under the BrowserEnv directory and sets its
 * modification time by hand, because that time decides whether the file is read again. Its steps
 * depend on each other and must stay in order.
 */
#include "browser/sites.h"

#include <utime.h>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/json.h"
#include "browser/browser_test_env.h"
#include "shell/state.h"
namespace ov::browser {
namespace {
using testing::BrowserEnv;

// The default settings with an empty hub address. With these, tiles whose address begins with
// "hub:" have nothing to resolve against and come back hidden.
shell::Config noHub() {
  auto c = shell::defaultConfig();
  c.HubURL = "";
  return c;
}

// A valid override document, edited by each case.
ojson goodDoc() {
  // The cases edit by position: sites[0] has an ordinary web address and sites[1] a "hub:"
  // address, so address rules of both sorts can be tried. Both sites sit in folder "f"; keep these
  // ids, as the expected messages quote them.
  return ojson::parse(R"({"version":1,
    "folders":[{"id":"f","name":"F","icon":"uiL_tv","color":"#112233"}],
    "sites":[{"n":1,"id":"a","name":"A","folder":"f","url":"https://a.example/","icon":"uiL_a","color":"#aabbcc","needsDrm":"none"},
             {"n":2,"id":"h","name":"H","folder":"f","url":"hub:/app#/x","icon":"uiL_h","color":"#aabbcc","needsDrm":"widevine"}]})");
}

void setTime(const fs::path& p, time_t t) {
  // Sets access and modification time alike, in whole seconds. This lets the loading test move a
  // file's time forwards or hold it still without sleeping.
  struct utimbuf b {t, t};
  ::utime(p.c_str(), &b);
}

TEST(BuiltinSites, ShapeAndHiddenReasons) {
  BrowserEnv env;
  auto doc = fwLoadSites();
  ASSERT_EQ(doc->Folders.size(), 7u);
  ASSERT_EQ(doc->Sites.size(), 100u);
  EXPECT_EQ(fwCheckSites(doc->Version, doc->Folders, doc->Sites), "");
  // The numbers must follow the list order without gaps: index 0 carries 1 and index 99 carries
  // 100.
  for (size_t i = 0; i < doc->Sites.size(); ++i) EXPECT_EQ(doc->Sites[i].N, int64_t(i + 1));
  // A default fwDRM stands for a check that has not run yet, so tiles that need DRM are reported
  // as unknown rather than unsupported.
  auto list = fwApps(fwDRM{}, {}, noHub());
  int hub = 0, unknown = 0;
  for (auto& s : list.Sites) {
    if (s.Hidden == "hub") {
      ++hub;
      // A hub tile without a hub must offer no address to open, besides being marked hidden.
      EXPECT_EQ(s.Open, "");
    }
    if (s.Hidden == "drmUnknown") ++unknown;
  }
  // Ten sites in the built-in list have a "hub:" address, and none of them needs DRM, so the two
  // counts do not overlap.
  EXPECT_EQ(hub, 10);
  // One tile asks for PlayReady and four ask for Widevine: 1 + 4 = 5.
  EXPECT_EQ(unknown, 5);
  // The values are checked, runtime "1", Widevine present and PlayReady absent. With the default
  // hub address too, the only tile left hidden is the single one that needs PlayReady.
  list = fwApps(fwDRM{true, "1", true, false}, {}, shell::defaultConfig());
  for (auto& s : list.Sites) {
    EXPECT_EQ(s.Hidden, s.ID == "flix" ? "drm" : "") << s.ID;
    // The "hub:" prefix gives way to the configured hub address and the path "/discord" is kept.
    if (s.ID == "discord") EXPECT_EQ(s.Open, "https://hub.ostrevane.net/discord");
  }
  EXPECT_EQ(list.Folders.size(), 7u);
  fwSite mine;
  mine.ID = "my1";
  mine.URL = "https://mine.example/";
  mine.NeedsDrm = "none";
  // A player's own site brings in an extra folder that is not in the document. It must come last,
  // after the seven built-in ones.
  EXPECT_EQ(fwApps(fwDRM{}, {mine}, noHub()).Folders.back(), (fwFolder{"mine", "My sites", "uiL_star", "#0091FF"}));
  // "dchat" is not in the JSON list, yet the lookup must find it with kind "desktop". The same
  // kind is refused in a site file, as the "desktop kind" case below shows, so such an entry
  // cannot come from an override.
  auto d = fwAppByID(fwDRM{}, {}, noHub(), "dchat");
  // Must be an ASSERT, because the next check dereferences the result.
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Kind, "desktop");
  EXPECT_FALSE(fwAppByID(fwDRM{}, {}, noHub(), "nope"));
}

// Each row makes one edit to a fresh valid document and names the exact message expected. The
// message ends with the id of the offending entry, or is "no sites" when a list is empty or too
// long.
TEST(CheckSites, Refusals) {
  struct Case {
    const char* name;
    void (*edit)(ojson&);
    const char* err;
  } cases[] = {
      {"no folders", [](ojson& d) { d["folders"] = ojson::array(); }, "no sites"},
      {"no sites", [](ojson& d) { d["sites"] = ojson::array(); }, "no sites"},
      {"21 folders", [](ojson& d) {
         // The document already has folder "f", so 1 + 20 = 21 folders. The ids g0 to g19 differ
         // from it and from each other, leaving the count as the thing at fault.
         for (int i = 0; i < 20; ++i) d["folders"].push_back({{"id", "g" + std::to_string(i)}, {"name", "G"}, {"icon", "uiL_g"}, {"color", "#000000"}});
       }, "no sites"},
      {"301 sites", [](ojson& d) {
         // The two existing sites plus 299 copies make 301. Each copy gets its own id from s0 to
         // s298, so the repeated-id rule is not what refuses the document.
         for (int i = 0; i < 299; ++i) {
           ojson s = d["sites"][0];
           s["id"] = "s" + std::to_string(i);
           d["sites"].push_back(s);
         }
       }, "no sites"},
      {"long folder name", [](ojson& d) { d["folders"][0]["name"] = std::string(25, 'x'); }, "bad folder f"},
      {"dup site", [](ojson& d) { d["sites"][1]["id"] = "a"; }, "bad site id a"},
      {"unknown folder", [](ojson& d) { d["sites"][0]["folder"] = "zz"; }, "bad site a"},
      {"long note", [](ojson& d) { d["sites"][0]["note"] = std::string(241, 'n'); }, "bad site a"},
      {"empty needsDrm", [](ojson& d) { d["sites"][0]["needsDrm"] = ""; }, "bad needsDrm a"},
      {"desktop kind", [](ojson& d) { d["sites"][0]["kind"] = "desktop"; }, "bad kind a"},
      {"hub dots", [](ojson& d) { d["sites"][1]["url"] = "hub:/../x"; }, "bad hub address h"},
      {"hub blank", [](ojson& d) { d["sites"][1]["url"] = "hub:/a b"; }, "bad hub address h"},
      {"hub backslash", [](ojson& d) { d["sites"][1]["url"] = "hub:/a\\b"; }, "bad hub address h"},
      {"hub no slash", [](ojson& d) { d["sites"][1]["url"] = "hub:x"; }, "bad hub address h"},
      {"about blank", [](ojson& d) { d["sites"][0]["url"] = "about:blank"; }, "bad address a"},
      {"this PC", [](ojson& d) { d["sites"][0]["url"] = "http://127.0.0.1:8080/"; }, "bad address a"},
  };
  for (auto& c : cases) {
    // A new copy for each case keeps one edit from leaking into the next.
    ojson d = goodDoc();
    c.edit(d);
    fwSiteFile f;
    // These edits keep the JSON types right, so decoding has to succeed; only then does the
    // message below come from the value checks.
    ASSERT_TRUE(fwDecodeSiteFile(d.dump(), f)) << c.name;
    EXPECT_EQ(fwCheckSites(f.Version, f.Folders, f.Sites), c.err) << c.name;
  }
  // The unedited document must pass, otherwise the refusals above could have a cause other than
  // their edits.
  fwSiteFile f;
  ASSERT_TRUE(fwDecodeSiteFile(goodDoc().dump(), f));
  EXPECT_EQ(fwCheckSites(f.Version, f.Folders, f.Sites), "");
  // Text that stops at decoding: broken JSON, an array at the top level, and members of the wrong
  // type, such as n given as the string "1" or an id given as a number.
  for (const char* bad : {"{", "[]", R"({"sites":{}})", R"({"sites":[{"n":"1"}]})", R"({"folders":[{"id":1}]})",
                          R"({"version":"1"})"})
    EXPECT_FALSE(fwDecodeSiteFile(bad, f)) << bad;
}

// Counts the log lines that report an invalid override. The log is shared state, so it is read
// under its lock, and the caller compares two counts instead of expecting a fixed total.
int invalidLines() {
  std::scoped_lock l(shell::state().mu);
  int n = 0;
  for (auto& s : shell::state().log)
    if (s.find("is not valid - using the built-in list") != std::string::npos) ++n;
  return n;
}

TEST(LoadSites, OverrideFileCachedByTime) {
  BrowserEnv env;
  // The settings folder has to exist before the override can be written into it.
  fs::create_directories(env.cfgDir());
  const fs::path p = fwSitesOverridePath();
  writeFileAtomic(p, goodDoc().dump());
  // A fixed starting time; the later steps count up from it by one second.
  setTime(p, 1000000);
  auto doc = fwLoadSites();
  ASSERT_EQ(doc->Sites.size(), 2u);
  // Same time, other contents: the cached list stays.
  ojson d = goodDoc();
  // Removes the second site, so the list length, 2 or 1, tells which contents were used.
  d["sites"].erase(1);
  writeFileAtomic(p, d.dump());
  // Writing gives the file a new modification time, so the old one is put back to make the change
  // invisible to the cache.
  setTime(p, 1000000);
  EXPECT_EQ(fwLoadSites()->Sites.size(), 2u);
  // One second later with the same contents: now the shorter list must be read.
  setTime(p, 1000001);
  EXPECT_EQ(fwLoadSites()->Sites.size(), 1u);
  // An invalid file: the built-in list, logged once per change.
  int before = invalidLines();
  // Well-formed JSON with a number where the folder list belongs, so it is refused on its type and
  // not as broken text.
  writeFileAtomic(p, "{\"folders\": 5}");
  setTime(p, 1000002);
  EXPECT_EQ(fwLoadSites()->Sites.size(), 100u);
  // The second load sees the same time again; it must give the built-in list without adding
  // another log line, which the count below confirms.
  EXPECT_EQ(fwLoadSites()->Sites.size(), 100u);
  EXPECT_EQ(invalidLines(), before + 1);
  // Too large: the built-in list without reading it.
  writeFileAtomic(p, std::string(1048576 + 1, ' '));
  // The file holds 1048577 bytes, one more than 1 MiB. Its time is left as the write set it, so it
  // differs from the 1000002 of the step before.
  EXPECT_EQ(fwLoadSites()->Sites.size(), 100u);
  fs::remove(p);
  // With the override gone the built-in list applies, not the last list that was loaded.
  EXPECT_EQ(fwLoadSites()->Sites.size(), 100u);
}
}  // namespace
}  // namespace ov::browser
