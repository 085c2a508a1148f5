// Screenshot sharing: the JPEG made of a screenshot, the post's form, and the routes.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/image.h"
#include "base/text.h"
#include "error_of.h"
#include "pad/capture.h"
#include "pad/test_capture.h"
#include "shell/reply.h"

namespace ov::pad {
namespace {
using testtools::errorOf;

std::string pngOf(int w, int h) {
  Picture pic;
  pic.width = w;
  pic.height = h;
  // Four bytes a pixel, all of one value. Widening to size_t before multiplying keeps a large size
  // from overflowing int.
  pic.rgba.assign(size_t(w) * size_t(h) * 4, 200);
  return shell::pngBytes(pic);
}

// A capture page with its hooks replaced. They capture this, so changing shots, signedIn or
// hubFails in a test takes effect at the next call, and the object must stay where it is while the
// hooks are in use.
struct ShotPage : CapturePage {
  fs::path shots = dir / "screenshots";
  bool signedIn = true;
  std::vector<std::pair<std::string, std::string>> posted;  // body, content type
  // When not empty, the post hook throws this text and records nothing.
  std::string hubFails;
  ShotPage() {
    fs::create_directories(shots);
    auto& h = captureHooks();
    h.shotsFolder = [this] { return shots; };
    h.signedIn = [this](const shell::Config&) { return signedIn; };
    h.post = [this](const shell::Config&, std::string body, std::string type) -> std::string {
      if (!hubFails.empty()) throw Error(hubFails);
      posted.emplace_back(std::move(body), std::move(type));
      return "p42";
    };
    h.hubSite = [](const shell::Config&) { return std::string("https://hub.example"); };
    // A fixed list that does not look at the folder, so the list in the Routes test does not
    // depend on the files written there.
    h.shotList = [](const fs::path&) { return json::array({{{"name", "a.png"}, {"size", 1}, {"at", 2}}}); };
  }
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the next call. Binary mode keeps the bytes untranslated.
  void shot(const std::string& name, const std::string& bytes) { std::ofstream(shots / name, std::ios::binary) << bytes; }
};

TEST(ShotShare, PicturesMadeSmallerAndRefused) {
  ShotPage p;
  p.shot("big.png", pngOf(3840, 2160));
  p.shot("small.png", pngOf(1280, 720));
  p.shot("text.png", "not a picture");
  // A PNG head that claims 100,000 × 100,000 pixels.
  std::string huge = pngOf(1, 1);
  // In a PNG the width is at bytes 16 to 19 and the height at 20 to 23, high byte first: 00 01 86
  // A0 is 100,000. The file itself stays tiny, so the refusal has to come from the sizes it
  // claims.
  huge[16] = 0, huge[17] = 1, huge[18] = char(0x86), huge[19] = char(0xA0);
  huge[20] = 0, huge[21] = 1, huge[22] = char(0x86), huge[23] = char(0xA0);
  p.shot("huge.png", huge);
  struct {
    const char* name;
    int w, h;
    std::string error;
  } cases[] = {
      {"big.png", 1920, 1080, ""},
      {"small.png", 1280, 720, ""},
      {"text.png", 0, 0, "that screenshot can't be read as a picture"},
      {"huge.png", 0, 0, "that screenshot can't be read as a picture"},
  };
  for (const auto& c : cases) {
    std::string jpeg;
    EXPECT_EQ(errorOf([&] { jpeg = shotJPEG(p.shots / c.name); }), c.error) << c.name;
    if (!c.error.empty()) continue;
    // The size is read back from the JPEG itself, so the check covers the fitting and the encoding
    // together.
    const PictureInfo info = pictureInfo(jpeg);
    EXPECT_EQ(info.format, PictureFormat::JPEG) << c.name;
    EXPECT_EQ(info.width, c.w) << c.name;
    EXPECT_EQ(info.height, c.h) << c.name;
  }
  EXPECT_EQ(errorOf([&] { shotJPEG(p.shots / "gone.png"); }), "couldn't read that screenshot");
}

TEST(ShotShare, TheFormAndItsRefusals) {
  ShotPage p;
  p.shot("a.png", pngOf(64, 36));
  const shell::Config c;
  // audienceSent says whether the form must carry the audience field, which holds for the exact
  // word "friends" alone.
  struct {
    std::string name, caption, audience;
    bool signedIn;
    std::string error;
    bool audienceSent;
  } cases[] = {
      {"a.png", "  My field  ", "friends", true, "", true},
      {"a.png", "", "Friends", true, "", false},
      {"a.png", "x", "public", true, "", false},
      {"a.png", std::string(2000, 'x') + "\n", "", true, "", false},
      {"a.png", std::string(2001, 'x'), "", true, "that's too long for a post", false},
      {"a.png", [] { std::string s; for (int i = 0; i < 700; i++) s += "€"; return s; }(), "", true,
       "that's too long for a post", false},
      {"../a.png", "", "", true, "that picture can't be used", false},
      {"A.PNG", "", "", true, "that picture can't be used", false},
      {"gone.png", "", "", true, "that screenshot isn't there any more", false},
      {"gone.png", "", "", false, "sign in to the Ostrevane Hub first (Ostrevane Hub page)", false},  // before any lookup
  };
  for (const auto& k : cases) {
    p.signedIn = k.signedIn;
    // Cleared for each case, so the count of one below belongs to this post.
    p.posted.clear();
    std::string id;
    EXPECT_EQ(errorOf([&] { id = shotShare(p.shots, k.name, k.caption, k.audience, c); }), k.error) << k.name;
    if (!k.error.empty()) {
      // A refused share must not have reached the Hub.
      EXPECT_TRUE(p.posted.empty());
      continue;
    }
    EXPECT_EQ(id, "p42");
    ASSERT_EQ(p.posted.size(), 1u);
    const auto& [body, type] = p.posted[0];
    ASSERT_TRUE(type.starts_with("multipart/form-data; boundary="));
    // The boundary is what follows the first "=" in the content type. Each part opens with "--"
    // and the boundary; the form closes with the same and another "--".
    const std::string b = "--" + type.substr(type.find('=') + 1);
    std::string want = b + "\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\nfolv\r\n" + b +
                       "\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\n" + trimSpace(k.caption) + "\r\n";
    if (k.audienceSent) want += b + "\r\nContent-Disposition: form-data; name=\"audience\"\r\n\r\nfriends\r\n";
    want += b + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"screenshot.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n";
    // Compares everything up to the picture's first byte, including the order of the parts. The
    // JPEG's own bytes are not compared, and the closing line is checked separately.
    EXPECT_EQ(body.substr(0, want.size()), want) << k.caption.substr(0, 20);
    EXPECT_TRUE(body.ends_with("\r\n" + b + "--\r\n"));
  }
  p.signedIn = true;
  // A plain Error from the hook must arrive with its words unchanged.
  p.hubFails = "server said 500";
  EXPECT_EQ(errorOf([&] { shotShare(p.shots, "a.png", "", "", c); }), "server said 500");
}

TEST(ShotShare, Routes) {
  ShotPage p;
  p.shot("a.png", pngOf(64, 36));
  json s = p.get("/api/shots");
  EXPECT_EQ(s["ok"], true);
  EXPECT_EQ(s["shots"].size(), 1u);
  EXPECT_EQ(s["hasFolder"], true);
  EXPECT_EQ(s["folder"], p.shots.string());
  EXPECT_EQ(s["signedIn"], true);
  // Upper-case keys in the body are accepted.
  EXPECT_EQ(p.post("/api/shots/share", {{"F", "a.png"}, {"TEXT", "hi"}}), (json{{"ok", true}, {"id", "p42"}, {"site", "https://hub.example"}}));
  EXPECT_EQ(p.call("GET", "/api/shots/share").status, 403);
  p.signedIn = false;
  // shotShare's text begins with a small letter; the page's answer is expected with a capital.
  EXPECT_EQ(p.post("/api/shots/share", {{"f", "a.png"}})["error"], "Sign in to the Ostrevane Hub first (Ostrevane Hub page)");

  // With the folder gone, opening it has to create it again first.
  fs::remove_all(p.shots);
  EXPECT_EQ(p.post("/api/shots/open"), (json{{"ok", true}}));
  EXPECT_TRUE(fs::is_directory(p.shots));
  // Exactly one folder was opened, and it is this one.
  EXPECT_EQ(p.opened, std::vector<fs::path>{p.shots});
  // An empty path stands for a game folder not found: the list route still answers, while opening
  // is refused.
  p.shots.clear();
  s = p.get("/api/shots");
  EXPECT_EQ(s["hasFolder"], false);
  EXPECT_EQ(s["shots"], json::array());
  EXPECT_EQ(p.post("/api/shots/open")["error"], "Ostrevane Vorn hasn't found your game folder yet");
}
}  // namespace
}  // namespace ov::pad
