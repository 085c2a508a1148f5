/*
 * Runs the download handler end to end against a fake Hub, which hands out the creator's link, and
 * a fake HTTPS site, which serves the file. DownloadEnv ties both to a temporary mods folder. A
 * typical case sets the site's answer and the Hub's link, sends the request through get, waits for
 * the job to end and reads its status. The job table is shared by the whole process, so
 * DownloadEnv empties it at both ends.
 */
#include "world/online/mod_download.h"
#include <gtest/gtest.h>
#include "base/files.h"
#include "base/zip.h"
#include "fake_hub.h"
#include "world/bus_handlers.h"
#include "world/online/online_test_env.h"
namespace ov::world {
namespace {
using namespace testing;
using fakehub::Reply;

// extra changes the content of a.lua and with it the hash, which gives a second valid mod that
// differs from the first. The file itself is removed, so only its bytes remain.
std::string zipBytes(const fs::path& dir, bool modDesc, const std::string& extra = "") {
  fs::path p = dir / "made.zip";
  zip::Writer w(p);
  if (modDesc) w.add("modDesc.xml", "<modDesc/>");
  w.add("a.lua", "x" + extra);
  w.close();
  std::string b = *readFile(p);
  fs::remove(p);
  return b;
}

// A creator's server over TLS on this PC, trusted through SSL_CERT_FILE.
struct DownloadEnv {
  // The order of the members matters: mods and cert are built from e's folder, and site from cert.
  OnlineEnv e;
  fs::path mods = e.dir.path() / "mods";
  fakehub::TLS cert = fakehub::makeTestCertificate(e.dir.path().string());
  fakehub::FakeHub site{cert};
  DownloadEnv() {
    fs::create_directories(mods);
    e.env.set("SSL_CERT_FILE", cert.certFile);
    onlineHooks().modsFolder = [this](const std::string&) { return mods.string(); };
    resetWorldModGets();
  }
  ~DownloadEnv() { resetWorldModGets(); }
  // Sets what the Hub says about the mod. Call it before get, since the handler asks for the link
  // before it spawns the task.
  void link(const std::string& path, const std::string& creator = "Ann") {
    e.answersInTurn({{200, json{{"download", site.url() + path}, {"creator", creator}}.dump()}});
  }
  bridge::Response get(Fields f) {
    bridge::Request q = ask("worldModGet");
    for (auto& [n, v] : f) q.Fields.push_back({n, v});
    bridge::Response r;
    // Refusals made before the task is spawned are thrown, so they leave through here and a test
    // catches them with errorOf; later failures show only in the status.
    handleWorldModGet(e.dir.path(), r, e.c, q);
    return r;
  }
  Fields status(const std::string& mod = "Creator_Mod") { return fieldsOf(get({{"name", mod}, {"op", "status"}})); }
  bool leftovers() const {
    for (auto& en : fs::directory_iterator(mods))
      if (en.path().filename().string().find(".ovdownload") != std::string::npos) return true;
    return false;
  }
};

TEST(WorldModGet, Refusals) {
  DownloadEnv d;
  EXPECT_EQ(d.status(), (Fields{{"state", "none"}, {"got", "0"}, {"total", "0"}, {"file", ""}}));
  fs::create_directories(d.mods / "Folder_Mod");
  // Only the last case gets as far as this answer: the bad name, the missing yes and the existing
  // folder are refused earlier. worldModURLOk then turns the http address down.
  d.e.answersInTurn({{200, R"({"download":"http://c.example/Creator_Mod.zip"})"}});
  struct Case {
    Fields req;
    std::string err;
  } cases[] = {
      {{{"name", "a b"}}, "which mod?"},
      {{{"name", "Creator_Mod"}}, "the player has to say yes first"},
      {{{"name", "Folder_Mod"}, {"confirm", "1"}}, "you already have this mod as a folder"},
      {{{"name", "Creator_Mod"}, {"confirm", "1"}}, "the creator's link isn't a safe https address"},
  };
  for (auto& k : cases) EXPECT_EQ(errorOf([&] { d.get(k.req); }), k.err);
  // A 200 answer without a download field gives an empty link, which has its own message, apart
  // from that of a bad link.
  d.e.answersInTurn({{200, "{}"}});
  EXPECT_EQ(errorOf([&] { d.get({{"name", "Creator_Mod"}, {"confirm", "1"}}); }),
            "this mod's creator hasn't allowed downloads here: use Get this mod to open their page");
  onlineHooks().modsFolder = [](const std::string&) { return std::string(); };
  EXPECT_EQ(errorOf([&] { d.get({{"name", "Creator_Mod"}, {"confirm", "1"}}); }),
            "Ostrevane Vorn doesn't know your mods folder yet: start the game once with OV Ostrevane");
}

TEST(WorldModGet, Downloads) {
  DownloadEnv d;
  const std::string good = zipBytes(d.e.dir.path(), true);
  struct Case {
    std::string path;
    Reply reply;
    std::string state, errPart;
    std::string total;
  } cases[] = {
      {"/Creator_Mod.zip", Reply::make(200, good, "application/zip"), "done", "", std::to_string(good.size())},
      {"/get?id=1", Reply::make(200, "PK nonsense", "application/zip"), "failed", "the link gives \"get\", not Creator_Mod.zip", ""},
      {"/Creator_Mod.zip", Reply::make(200, "not a zip at all", "application/zip"), "failed", "the file isn't a .zip", ""},
      {"/Creator_Mod.zip", Reply::make(200, zipBytes(d.e.dir.path(), false), "application/zip"), "failed",
       "the zip has no modDesc.xml: not a mod", ""},
      {"/Creator_Mod.zip", Reply::error(404, "gone"), "failed", "the creator's link said 404", ""},
      {"/Creator_Mod.zip", Reply::redirect("http://127.0.0.1:1/Creator_Mod.zip"), "failed", "the download left https", ""},
  };
  for (auto& k : cases) {
    // A zip left by the first case would make the handler answer "exists" and start nothing.
    fs::remove(d.mods / "Creator_Mod.zip");
    // The route is registered without the query, so "/get?id=1" becomes "/get". The name served is
    // then "get", which doesn't match Creator_Mod.zip.
    d.site.on("GET", k.path.substr(0, k.path.find('?')), k.reply);
    d.link(k.path);
    auto r = d.get({{"name", "Creator_Mod"}, {"confirm", "1"}});
    EXPECT_EQ(valuesOf(r, "state"), std::vector<std::string>{"downloading"});
    EXPECT_EQ(valuesOf(r, "creator"), std::vector<std::string>{"Ann"});
    waitWorldModGet("Creator_Mod");
    Fields s = d.status();
    EXPECT_EQ(s.at(0).second, k.state) << k.path;
    // The error comes after state, got, total and file, and only when there is one, so a failed
    // job has five fields. Its text is searched, not compared, because the redirect refusal stands
    // in brackets after the fetch's own message.
    if (!k.errPart.empty()) {
      ASSERT_EQ(s.size(), 5u) << k.path;
      EXPECT_NE(s[4].second.find(k.errPart), std::string::npos) << s[4].second;
      EXPECT_FALSE(fs::exists(d.mods / "Creator_Mod.zip"));
    } else {
      EXPECT_EQ(s.at(2).second, k.total);
      EXPECT_EQ(*readFile(d.mods / "Creator_Mod.zip"), good);
    }
    EXPECT_FALSE(d.leftovers()) << k.path;
    // The creator's server never sees the Hub's token.
    EXPECT_FALSE(d.site.requests().back().hasHeader("authorization"));
  }
  // The same zip again: "same"; a different one only with replace; without replace it stays.
  fs::remove(d.mods / "Creator_Mod.zip");
  writeFileAtomic(d.mods / "Creator_Mod.zip", good);
  // Without replace the request ends at the file check, before the Hub is asked or a job is made.
  EXPECT_EQ(valuesOf(d.get({{"name", "Creator_Mod"}, {"confirm", "1"}}), "state"), std::vector<std::string>{"exists"});
  d.site.on("GET", "/Creator_Mod.zip", Reply::make(200, good, "application/zip"));
  d.link("/Creator_Mod.zip");
  // replace gets past the "exists" answer, so the download runs, and the equal hashes then give
  // "same".
  d.get({{"name", "Creator_Mod"}, {"confirm", "1"}, {"replace", "1"}});
  waitWorldModGet("Creator_Mod");
  EXPECT_EQ(d.status().at(0).second, "same");
  const std::string other = zipBytes(d.e.dir.path(), true, "other");
  d.site.on("GET", "/Creator_Mod.zip", Reply::make(200, other, "application/zip"));
  d.link("/Creator_Mod.zip");
  d.get({{"name", "Creator_Mod"}, {"confirm", "1"}, {"replace", "1"}});
  waitWorldModGet("Creator_Mod");
  EXPECT_EQ(d.status().at(0).second, "done");
  EXPECT_EQ(*readFile(d.mods / "Creator_Mod.zip"), other);
  // No announced length: total -1.
  fs::remove(d.mods / "Creator_Mod.zip");
  // A chunked reply carries no Content-Length, so total stays -1 while got still counts the bytes.
  Reply chunked = Reply::make(200, good, "application/zip");
  chunked.chunked = true;
  d.site.on("GET", "/Creator_Mod.zip", chunked);
  d.link("/Creator_Mod.zip");
  d.get({{"name", "Creator_Mod"}, {"confirm", "1"}});
  waitWorldModGet("Creator_Mod");
  Fields s = d.status();
  EXPECT_EQ(s.at(0).second, "done");
  EXPECT_EQ(s.at(1).second, std::to_string(good.size()));
  EXPECT_EQ(s.at(2).second, "-1");
}

TEST(WorldModGet, OneDownloadPerMod) {
  DownloadEnv d;
  std::vector<std::function<void()>> tasks;
  // Tasks are collected, not run, which holds the first job at "downloading" while the second
  // request comes in.
  onlineHooks().spawn = [&](std::function<void()> f) { tasks.push_back(std::move(f)); };
  d.site.on("GET", "/Creator_Mod.zip", Reply::make(200, zipBytes(d.e.dir.path(), true), "application/zip"));
  d.link("/Creator_Mod.zip");
  d.get({{"name", "Creator_Mod"}, {"confirm", "1"}});
  // The lower-case name finds the same job, as the table's keys are lower-cased. The reply shows
  // the first request's file name and has no creator field, because it is the running job's
  // status.
  auto again = d.get({{"name", "creator_mod"}, {"confirm", "1"}});
  EXPECT_EQ(fieldsOf(again), (Fields{{"state", "downloading"}, {"got", "0"}, {"total", "0"}, {"file", "Creator_Mod.zip"}}));
  ASSERT_EQ(tasks.size(), 1u);
  // Runs on this thread, so the job is over when the call returns and no wait is needed.
  tasks[0]();
  EXPECT_EQ(d.status().at(0).second, "done");
}

TEST(WorldModGet, ServedName) {
  struct Case {
    std::string disposition, url, name;
  } cases[] = {
      {"attachment; filename=\"Creator_Mod.zip\"", "https://a/x", "Creator_Mod.zip"},
      {"attachment; filename=\"..\\\\dir\\\\Creator_Mod.zip\"", "https://a/x", "Creator_Mod.zip"},
      {"attachment; filename*=UTF-8''Creator%5FMod.zip", "https://a/x", "Creator_Mod.zip"},
      {"attachment; filename=\"unclosed", "https://a/files/Creator%5FMod.zip?x=1", "Creator_Mod.zip"},
      {"", "https://a/files/other.zip", "other.zip"},
      {"inline", "https://a/", ""},
  };
  // In the second case the header holds doubled backslashes, which the quoted value reads as
  // single ones before the name is split at them. The unclosed quote spoils its header, so the
  // name comes from the address. "inline" names no file and its address ends in a slash, which
  // leaves an empty name.
  for (auto& k : cases) {
    http::Headers h;
    if (!k.disposition.empty()) h.emplace("Content-Disposition", k.disposition);
    EXPECT_EQ(wmgServedName(h, k.url), k.name) << k.disposition;
  }
}
}  // namespace
}  // namespace ov::world
