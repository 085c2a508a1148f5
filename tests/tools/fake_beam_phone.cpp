#include "fake_beam_phone.h"

#include <strings.h>

#include <fstream>
#include <httplib.h>

#include "test_zip.h"

namespace fakebeam {
namespace {
void put(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}
// A file that can't be opened reads as "", so a missing token file gives an empty token.
std::string fileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// A tiny valid PNG (1x1, grey) is all a listing needs; the bytes only have to be a file.
const std::string kPng("\x89PNG\r\n\x1a\n", 8);
}  // namespace

UserFolders::UserFolders(const fs::path& r) : root(r), local(r / "AppData" / "Local") {
  fromIni = root / "Beam One";
  fromStartup = root / "BeamTwo";
  native = local / "BeamNG" / "BeamNG.drive";
  fs::create_directories(fromIni / "current" / "settings");
  fs::create_directories(fromIni / "0.31");
  // users() names 0.10 among these, although 0.9 sorts last as text and 0.32.1 is the higher
  // number.
  for (const char* v : {"0.9", "0.10", "0.32.1"}) fs::create_directories(fromStartup / v / "settings");
  for (const char* v : {"0.30", "0.32"}) fs::create_directories(native / v / "mods");
  // This ini has a byte order mark, a comment, CRLF ends, a leading space and a quoted path with a
  // space in it; the next one is a bare LF line.
  put(local / "BeamNG" / "BeamNG.drive.ini", "\xEF\xBB\xBF; BeamNG's launcher settings\r\n UserPath = \"" +
                                                 fromIni.string() + "\"\r\n");
  // Two steps lead to fromStartup: this ini names the install folder, and the startup.ini there
  // names the user path.
  put(local / "BeamNG.drive" / "BeamNG.drive.ini", "INSTALLPATH=" + (root / "install").string() + "\n");
  put(root / "install" / "startup.ini", "[filesystem]\nUserPath = " + fromStartup.string() + "\n");
}

std::vector<fs::path> UserFolders::users() const {
  return {fromIni / "current", fromStartup / "0.10", native / "0.32"};
}

void UserFolders::addScreenshots() const {
  const fs::path first = users()[0] / "screenshots", second = users()[1] / "screenshots";
  // The two a.png files differ in their last bytes, so a test can tell which one it was given.
  put(first / "a.png", kPng + "first");
  put(first / "trip" / "b.jpg", "\xFF\xD8\xFF jpeg");
  put(first / "vehicleConfigTemp" / "skip.png", kPng);
  put(first / "notes.txt", "not a picture");
  put(second / "a.png", kPng + "second");  // the first folder's a.png wins
  put(second / "c.png", kPng + "c");
}

void UserFolders::addPhoneMod(const std::string& version) const {
  const std::string v = nlohmann::json({{"version", version}}).dump();
  // put() makes parent folders itself, but the zip is not written through it and the constructor
  // makes no mods folder here.
  fs::create_directories(users()[0] / "mods");
  const std::string entry = "ui/modules/apps/OVPhone/version.json";
  testzip::makeZip(users()[0] / "mods" / "OV_Phone_BeamNG.zip", {{entry, v}, {"lua/ge/extensions/ov_phone.lua", "-- phone"}});
  put(users()[1] / "mods" / "unpacked" / "ov_phone_beamng" / entry, v);
}

std::string Reply::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return "";
}

Phone::Phone(int port, fs::path user) : port_(port), user_(std::move(user)) {}

// Read from disk on each call, so a token written after this object was made is still picked up.
std::string Phone::token() const {
  std::string t = fileText(user_ / "settings" / "ovphone" / "token.txt");
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
  return t;
}

Reply Phone::send(const std::string& method, const std::string& path, const std::string& body,
                  const std::vector<std::pair<std::string, std::string>>& extra) const {
  // Names compare without regard to case, so an extra "x-ov-token" replaces the default instead of
  // adding a second header.
  std::map<std::string, std::string, httplib::detail::ci> h = {
      {"Origin", "local://local"}, {"X-OV-Token", token()}, {"X-OV-Level", level}, {"X-OV-Vehicle", vehicle}};
  for (const auto& [k, v] : extra) h[k] = v;
  httplib::Headers headers;
  for (const auto& [k, v] : h)
    if (!v.empty()) headers.emplace(k, v);
  httplib::Client cli("127.0.0.1", port_);
  cli.set_connection_timeout(std::chrono::seconds(10));
  cli.set_read_timeout(std::chrono::seconds(120));
  httplib::Result r = method == "GET" ? cli.Get(path, headers)
                      : method == "OPTIONS" ? cli.Options(path, headers)
                                            : cli.Post(path, headers, body, "application/json");
  Reply out;
  // With no HTTP reply, such as a refused connection, the caller gets the Reply as constructed.
  if (!r) return out;
  out.status = r->status;
  out.body = r->body;
  for (const auto& [k, v] : r->headers) out.headers.emplace(k, v);
  return out;
}

Reply Phone::get(const std::string& path, const std::vector<std::pair<std::string, std::string>>& extra) const {
  return send("GET", path, {}, extra);
}
Reply Phone::post(const std::string& path, const std::string& body,
                  const std::vector<std::pair<std::string, std::string>>& extra) const {
  return send("POST", path, body, extra);
}

Reply Phone::request(const std::string& kind, const nlohmann::json& fields, bool hold) const {
  nlohmann::json b = {{"kind", kind}, {"fields", fields}};
  if (hold) b["hold"] = true;
  return post("/v1/req", b.dump());
}

// Asks at least once, even with a limit of zero, and after the limit returns the last reply
// whatever its status, so callers must check it.
Reply Phone::answer(const std::string& id, std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  Reply r;
  for (;;) {
    r = get("/v1/ans/" + id);
    if (r.status == 200 || std::chrono::steady_clock::now() > end) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

Phone::Events::Events(const Phone& p) : cli_(std::make_unique<httplib::Client>("127.0.0.1", p.port_)) {
  httplib::Headers headers = {{"Origin", "local://local"}, {"X-OV-Token", p.token()}};
  cli_->set_read_timeout(std::chrono::seconds(60));  // the server pings every 15 s
  // The headers are copied because the thread outlives the constructor; the token is thus the one
  // read at the start.
  reader_ = std::thread([this, headers] {
    cli_->Get("/v1/events", headers,
              [&](const httplib::Response& res) {
                status_ = res.status;
                // Returning false ends the request, so a refused stream leaves its status and no
                // text.
                return res.status == 200 && !stop_;
              },
              [&](const char* data, size_t n) {
                std::scoped_lock l(mu_);
                text_.append(data, n);
                return !stop_;
              });
    done_ = true;
  });
}

Phone::Events::~Events() {
  stop_ = true;
  // The reader may sit in a read with nothing coming: close its socket until it ends.
  while (!done_) {
    // Repeated because one stop() could come before the reader has opened its socket; done_ is set
    // once Get returns.
    cli_->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  reader_.join();
}

std::string Phone::Events::text() const {
  std::scoped_lock l(mu_);
  return text_;
}

// Searches all text since the stream began, so a piece that came before the call, or in two
// chunks, is found too.
bool Phone::Events::waitFor(const std::string& piece, std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (text().find(piece) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A last look catches what arrived during the final sleep.
  return text().find(piece) != std::string::npos;
}
}  // namespace fakebeam
