/*
 * Tests the reply helpers on real data: JSON written to and decoded from in-memory messages,
 * pictures written to a temporary folder and read back with libpng, and GETs sent to a loopback
 * HTTP server. TestServer runs only while the GET test does, and opaque() supplies the pixels for
 * the PNG tests. toRGBA8 is checked on its own against values worked out by hand.
 */
#include "shell/reply.h"
#include <png.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>
#include "base/error.h"
#include "base/files.h"
#include "base/http_client.h"
#include "base/json.h"
#include "platform/test_env.h"
namespace ov::shell {
namespace {

TEST(WriteJSON, CompactOr500) {
  http::Response ok;
  // The inner list starts with a bool, so it becomes an array and not an object. The keys go in as
  // b, a and come out sorted, because json keeps objects ordered by key.
  writeJSON(ok, json{{"b", 1}, {"a", {true, "x"}}});
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, R"({"a":[true,"x"],"b":1})");
  EXPECT_FALSE(ok.headers.count("Content-Type")) << "no content type of its own";

  http::Response bad;
  // A 0xFF byte is never valid UTF-8, so this string can't be dumped as JSON; the reply has to
  // become a 500 with a text body.
  writeJSON(bad, json{{"name", "broken \xff"}});
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.body.substr(0, 4), "json");
}

// Of these cases only a BadErr's own text reaches the page, with its first letter raised even when
// that is a two-byte é. A plain Error, another exception, a thrown int and a null pointer share
// one neutral sentence, so the path in the third case stays out of the reply.
TEST(SgErr, Table) {
  struct Case {
    std::exception_ptr err;
    const char* want;
  } cases[] = {
      {std::make_exception_ptr(BadErr("no savegame in slot 3")), "No savegame in slot 3"},
      {std::make_exception_ptr(BadErr("édition failed")), "Édition failed"},
      {std::make_exception_ptr(Error("open /secret/path: denied")), "That didn't work"},
      {std::make_exception_ptr(std::runtime_error("x")), "That didn't work"},
      {std::make_exception_ptr(42), "That didn't work"},
      {nullptr, "That didn't work"},
  };
  for (const auto& c : cases) {
    json j = sgErr(c.err);
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["error"], c.want);
    // The key is absent, not false, for errors other than an AwayErr.
    EXPECT_FALSE(j.contains("hubAway"));
  }
  // A server that gave no usable answer: the pages' headline, what the connection said
  // behind it in plain words; the client's own sentence stays for the log.
  EXPECT_EQ(sgErr(AwayErr("The Hub at http://h can't be reached", "Get \"http://h/api/x\": connection refused",
                          "nothing answers at that address")),
            (json{{"ok", false}, {"error", "The Hub at http://h can't be reached"},
                  {"detail", "nothing answers at that address"}, {"hubAway", true}}));
  // One whose answer came and could not be read: the headline alone, the reason for the log.
  EXPECT_EQ(sgErr(AwayErr("The Hub at http://h gave an answer this PC can't read", "decode reply of /api/x: syntax error",
                          "")),
            (json{{"ok", false}, {"error", "The Hub at http://h gave an answer this PC can't read"}, {"hubAway", true}}));
}

// sgBody decodes over a target that already holds defaults and returns an empty string on success.
// In the cut body slot 4 was complete before the break and stays, while the unfinished name leaves
// "old" in place. The 20000-letter name is refused with the target untouched.
TEST(SgBody, KeepsWhatDecoded) {
  struct Case {
    std::string body;
    const char* want;  // target after decoding over {"keep":1,"name":"old"}
    bool ok;
  } cases[] = {
      {R"({"name":"new","slot":3})", R"({"keep":1,"name":"new","slot":3})", true},
      {R"({"slot":4,"name":"cut)", R"({"keep":1,"name":"old","slot":4})", false},
      {"not json", R"({"keep":1,"name":"old"})", false},
      {"", R"({"keep":1,"name":"old"})", false},
      {R"({"name":")" + std::string(20000, 'a') + R"("})", R"({"keep":1,"name":"old"})", false},
  };
  for (const auto& c : cases) {
    http::Request req;
    req.body = c.body;
    json target = {{"keep", 1}, {"name", "old"}};
    std::string err = sgBody(req, target);
    EXPECT_EQ(target.dump(), c.want) << c.body.substr(0, 40);
    EXPECT_EQ(err.empty(), c.ok) << c.body.substr(0, 40);
  }
}

// A small local server for the outgoing GET.
struct TestServer {
  httplib::Server srv;
  std::thread th;
  int port = 0;
  // Binding fixes the port before the thread starts, so url() is right from then on. The wait
  // until the server runs keeps a short test from calling stop() before the listen loop has begun.
  TestServer() {
    // Echoes two request headers, so the test sees what get() really sent.
    srv.Get("/ok", [](const httplib::Request& r, httplib::Response& res) {
      res.set_content("hello " + r.get_header_value("Accept") + "|" + r.get_header_value("User-Agent"), "text/plain");
    });
    srv.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("nothing here", "text/plain");
    });
    srv.Get("/json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"properties":{"t":1}})", "application/geo+json");
    });
    srv.Get("/badjson", [](const httplib::Request&, httplib::Response& res) { res.set_content("{", "text/plain"); });
    srv.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
    srv.set_keep_alive_max_count(1);  // so stop() does not wait on an idle connection
    port = srv.bind_to_any_port("127.0.0.1");
    th = std::thread([this] { srv.listen_after_bind(); });
    while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // stop() makes the listen call return so that join() can finish. The thread uses srv through
  // this, so it has to end before the members are destroyed.
  ~TestServer() {
    srv.stop();
    th.join();
  }
  std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

TEST(Get, StatusAndHeaders) {
  TestServer s;
  EXPECT_EQ(get(s.url("/ok"), "text/x-test"), "hello text/x-test|" + std::string(http::kUserAgent));
  // Only the start is compared, since this call passes no Accept value; "hello " shows that the
  // redirect to /ok was followed.
  EXPECT_EQ(get(s.url("/moved")).substr(0, 6), "hello ");
  try {
    get(s.url("/missing"));
    FAIL() << "no error";
  } catch (const Error& e) {
    // The message holds the full address and the status, not the text the server sent with its
    // 404.
    EXPECT_EQ(std::string(e.what()), s.url("/missing") + ": HTTP 404");
  }
  EXPECT_EQ(getJSON(s.url("/json"))["properties"]["t"], 1);
  EXPECT_THROW(getJSON(s.url("/badjson")), Error);
  EXPECT_THROW(get("http://127.0.0.1:1/closed"), Error);
}

// Four bytes per pixel, row by row. Red holds the pixel's index, which tells pixels apart up to
// 256 of them; alpha is full throughout.
Picture opaque(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {uint8_t(i), 20, 30, 255});
  return p;
}

TEST(WritePNG, OpaquePictureKeepsItsAlphaChannel) {
  platform::testing::TempDir dir;
  fs::path file = dir.path() / "radar.png";
  writePNG(file, opaque(3, 2));
  std::string bytes = readFile(file).value();
  // Eight signature bytes and a four-byte chunk length put the IHDR tag at 12; width and height
  // fill 16 to 23, so the depth sits at 24 and the colour type at 25.
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  EXPECT_EQ(int(bytes[24]), 8);  // bit depth
  EXPECT_EQ(int(bytes[25]), 6);  // colour type: truecolour with alpha

  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) << img.message;
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) << img.message;
  ASSERT_EQ(px.size(), 24u);
  // One byte is expected to differ from the input: the first pixel's alpha, 254 instead of 255.
  // The loop below covers the other five alphas, at 7, 11, 15, 19 and 23.
  EXPECT_EQ(px[3], 254);
  for (size_t i = 7; i < px.size(); i += 4) EXPECT_EQ(px[i], 255) << i;
  EXPECT_EQ(px[4], 1);  // second pixel's red, unchanged

  // No temporary file left beside it.
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(WritePNG, BadPicturesFailAndLeaveTheTarget) {
  platform::testing::TempDir dir;
  fs::path file = dir.path() / "p.png";
  writeFileAtomic(file, "old");
  Picture shortRows = opaque(3, 2);
  // Leaves 23 bytes where 3 x 2 x 4 = 24 are needed.
  shortRows.rgba.pop_back();
  EXPECT_THROW(writePNG(file, shortRows), Error);
  EXPECT_THROW(writePNG(file, Picture{}), Error);
  EXPECT_EQ(readFile(file).value(), "old");
}

TEST(ToRGBA8, StraightAlphaAndFirstPixel) {
  Picture p;
  p.width = 2;
  p.height = 1;
  p.premultiplied = true;
  // Undoing the premultiplication rounds to nearest: 100 * 255 / 128 = 199.2 gives 199, and 50 *
  // 255 / 128 = 99.6 gives 100. The second pixel has alpha 0, which can't be divided by, and keeps
  // its bytes.
  p.rgba = {100, 50, 0, 128, 10, 10, 10, 0};
  Picture out = toRGBA8(p);
  EXPECT_FALSE(out.premultiplied);
  EXPECT_EQ(out.rgba, (std::vector<uint8_t>{199, 100, 0, 128, 10, 10, 10, 0}));
  EXPECT_EQ(toRGBA8(Picture{}).rgba.size(), 0u);  // empty stays empty
}
}  // namespace
}  // namespace ov::shell
