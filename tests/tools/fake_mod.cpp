/*
 * Exchanges small XML files with a program through one folder: requests go into outbox, replies
 * are read from inbox, and state files sit in and below the folder itself. Writes go through
 * putFile, so a reader polling the folder meets a file under its final name only when its writing
 * is over. Waiting means polling every 20 ms against a steady clock, where a file that is absent
 * or does not parse counts as not there yet. A FakeMod holds nothing but the exchange path; the
 * rest of its state is on disk.
 */
#include "fake_mod.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <pugixml.hpp>

namespace fakemod {
namespace {
// Atomic because threads may write at the same time and each needs its own temporary name.
std::atomic<int> counter{0};

// Serves element text and double-quoted attributes alike. Apostrophes pass unchanged, so the
// result must not be put between single quotes.
std::string esc(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      default: o += c;
    }
  }
  return o;
}

void putFile(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  // The temporary file lies in the target folder because a rename is atomic only within one
  // filesystem. Process 41 at counter 3 writes .mod-41-3.part.
  fs::path tmp = dir / (".mod-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part");
  {
    // The enclosing block closes the stream, which flushes the bytes before the rename publishes
    // them.
    std::ofstream o(tmp, std::ios::binary);
    o << bytes;
  }
  fs::rename(tmp, dir / name);
}
}  // namespace

std::string ModReply::get(const std::string& name) const {
  // The first of several equal names wins. A missing field and an empty one both come back as an
  // empty string.
  for (auto& [n, v] : fields)
    if (n == name) return v;
  return {};
}

std::string requestXML(const std::string& id, const std::string& kind, const Fields& fields) {
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<req id=\"" + esc(id) + "\" kind=\"" +
                  esc(kind) + "\">\n";
  for (auto& [n, v] : fields) s += "  <f name=\"" + esc(n) + "\">" + esc(v) + "</f>\n";
  return s + "</req>\n";
}

std::optional<std::string> slurp(const fs::path& p) {
  std::ifstream i(p, std::ios::binary);
  // Only a file that can't be opened gives nullopt; an empty one gives an empty string.
  if (!i) return std::nullopt;
  std::stringstream ss;
  ss << i.rdbuf();
  return ss.str();
}

bool wholeXML(const std::string& text) {
  pugi::xml_document d;
  return d.load_buffer(text.data(), text.size()) && d.document_element();
}

ModReply parseReply(const std::string& text) {
  ModReply r;
  pugi::xml_document d;
  // Both early returns leave parsed false, which sets an unreadable or foreign document apart from
  // a reply that says ok is not true.
  if (!d.load_buffer(text.data(), text.size())) return r;
  auto res = d.child("res");
  if (!res) return r;
  r.parsed = true;
  r.id = res.attribute("id").value();
  r.kind = res.attribute("kind").value();
  // A missing attribute reads as an empty string, so it counts as false, and so does "1".
  r.ok = std::string(res.attribute("ok").value()) == "true";
  r.hasError = bool(res.attribute("error"));
  r.error = res.attribute("error").value();
  for (auto f : res.children("f")) r.fields.emplace_back(f.attribute("name").value(), f.text().get());
  for (auto it : res.children("item")) {
    std::map<std::string, std::string> m;
    for (auto a : it.attributes()) m[a.name()] = a.value();
    r.items.push_back(m);
  }
  return r;
}

FakeMod::FakeMod(fs::path exchange) : v_(std::move(exchange)) {}

fs::path FakeMod::exchangeOf(const fs::path& g) { return g / "modSettings" / "QM25_Ostrevane_Mod" / "vorn"; }

void FakeMod::send(const std::string& id, const std::string& kind, const Fields& fields) {
  putFile(v_ / "outbox", id + ".xml", requestXML(id, kind, fields));
}

void FakeMod::sendRaw(const std::string& fileName, const std::string& bytes) { putFile(v_ / "outbox", fileName, bytes); }

// Tests existence only, whereas wait also needs the file to parse as a reply.
bool FakeMod::replied(const std::string& id) const { return fs::exists(v_ / "inbox" / (id + ".xml")); }

// The reply file stays in place, so a second wait for the same id returns it again. A zero limit
// gives nullopt without looking.
std::optional<ModReply> FakeMod::wait(const std::string& id, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  fs::path p = v_ / "inbox" / (id + ".xml");
  while (std::chrono::steady_clock::now() < end) {
    if (auto t = slurp(p)) {
      auto r = parseReply(*t);
      // Tests parsed and not ok, so a refusal is handed to the caller too.
      if (r.parsed) return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// The id should be new: a reply left in inbox from an earlier request with that id would be
// returned at once.
std::optional<ModReply> FakeMod::ask(const std::string& id, const std::string& kind, const Fields& fields,
                                     std::chrono::milliseconds limit) {
  send(id, kind, fields);
  return wait(id, limit);
}

void FakeMod::writeBeacon(int64_t seq, const std::string& profile) {
  putFile(v_, "game.xml",
          "<game time=\"12:00\" seq=\"" + std::to_string(seq) + "\" profile=\"" + esc(profile) +
              "\" modVersion=\"1.0.0.0\" gameVersion=\"1.4.0.0\"/>");
}

namespace {
// The root element's attributes of a file, when the file is whole XML with that root.
std::optional<std::map<std::string, std::string>> rootAttributes(const fs::path& p, const char* root) {
  auto t = slurp(p);
  if (!t) return std::nullopt;
  pugi::xml_document d;
  if (!d.load_buffer(t->data(), t->size())) return std::nullopt;
  // A root without attributes gives an empty map, while another root name gives nullopt.
  auto s = d.child(root);
  if (!s) return std::nullopt;
  std::map<std::string, std::string> m;
  for (auto a : s.attributes()) m[a.name()] = a.value();
  return m;
}
}  // namespace

std::optional<std::map<std::string, std::string>> FakeMod::status() const {
  return rootAttributes(v_ / "status.xml", "status");
}

std::optional<std::map<std::string, std::string>> FakeMod::joinRequest() const {
  return rootAttributes(v_ / "world_enter.xml", "worldEnter");
}

// The request file is not removed, so a second call finds the same request and answers it again.
std::optional<std::map<std::string, std::string>> FakeMod::onJoin(const JoinAnswer& a, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (auto req = joinRequest()) {
      answerJoin((*req)["id"], a);
      return req;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

void FakeMod::answerJoin(const std::string& id, const JoinAnswer& a) {
  // A stale answer to id 7 acknowledges 7old, which can't equal the id asked about.
  std::string xml = "<worldState ack=\"" + esc(a.staleAck ? id + "old" : id) + "\" state=\"" + esc(a.state) + "\"";
  if (a.state == "in") xml += " online=\"" + std::to_string(a.online) + "\" cap=\"" + std::to_string(a.cap) + "\"";
  if (a.state == "queued") xml += " queue=\"" + std::to_string(a.queue) + "\"";
  if (!a.message.empty()) xml += " message=\"" + esc(a.message) + "\"";
  putFile(v_, "world_state.xml", xml + "/>");
}

void FakeMod::touchReady() { putFile(v_, "ready.xml", "<ready/>"); }

// The attributes go in unescaped, so the caller passes finished name="value" text.
void FakeMod::writePadState(const std::string& attributes, std::chrono::seconds age) {
  putFile(v_ / "pad", "state.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<state " + attributes + "/>\n");
  // Each write makes a new file with the present time, so the back-dating has to follow it.
  fs::last_write_time(v_ / "pad" / "state.xml", fs::file_time_type::clock::now() - age);
}

std::string FakeMod::padIn() const {
  std::ifstream in(v_ / "pad" / "in.xml", std::ios::binary);
  // A file that can't be opened yields no characters, hence the empty string.
  return {std::istreambuf_iterator<char>(in), {}};
}
}  // namespace fakemod
