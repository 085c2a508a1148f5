// A stand-in for the game mod: drops request files into outbox the way the mod does
// (one file per request, written under another name and renamed in), waits for the
// reply in inbox and reads replies, documents and status.xml.
#pragma once
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>
namespace fakemod {
namespace fs = std::filesystem;
using Fields = std::vector<std::pair<std::string, std::string>>;

struct ModReply {
  bool parsed = false;  // the file was a whole <res> document
  std::string id, kind, error;
  bool ok = false;
  bool hasError = false;  // the error attribute was present
  Fields fields;
  std::vector<std::map<std::string, std::string>> items;
  std::string get(const std::string& name) const;
};

// The request file text of the mod for these values.
std::string requestXML(const std::string& id, const std::string& kind, const Fields& fields);

// The mod's answer to a World join (world_state.xml): "in" with the players online and
// the capacity, "out" with a message, "queued" with the place in line, or any other state.
struct JoinAnswer {
  std::string state;
  int64_t online = 0, cap = 0, queue = 0;
  std::string message;
  bool staleAck = false;  // acknowledge some earlier request instead of this one
  static JoinAnswer in(int64_t online, int64_t cap) { return {"in", online, cap, 0, "", false}; }
  static JoinAnswer queued(int64_t place) { return {"queued", 0, 0, place, "", false}; }
  static JoinAnswer out(std::string message) { return {"out", 0, 0, 0, std::move(message), false}; }
  JoinAnswer stale() const {
    JoinAnswer a = *this;
    a.staleAck = true;
    return a;
  }
};

class FakeMod {
 public:
  // exchange = <game user folder>/modSettings/QM25_Ostrevane_Mod/vorn
  explicit FakeMod(fs::path exchange);
  static fs::path exchangeOf(const fs::path& gameFolder);
  const fs::path& exchange() const { return v_; }

  void send(const std::string& id, const std::string& kind, const Fields& fields = {});
  // Any bytes under any name, renamed into outbox in one step.
  void sendRaw(const std::string& fileName, const std::string& bytes);
  std::optional<ModReply> wait(const std::string& id, std::chrono::milliseconds limit = std::chrono::seconds(20));
  std::optional<ModReply> ask(const std::string& id, const std::string& kind, const Fields& fields = {},
                              std::chrono::milliseconds limit = std::chrono::seconds(20));
  bool replied(const std::string& id) const;

  // The beacon game.xml, modified now.
  void writeBeacon(int64_t seq, const std::string& profile = "Tester");
  // status.xml's attributes, or nullopt when it is missing or not whole XML.
  std::optional<std::map<std::string, std::string>> status() const;

  // world_enter.xml's attributes, or nullopt when there is no whole request.
  std::optional<std::map<std::string, std::string>> joinRequest() const;
  // Waits for a join request and answers it; the request's attributes, or nullopt
  // when none came within the limit.
  std::optional<std::map<std::string, std::string>> onJoin(const JoinAnswer& a,
                                                           std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Writes world_state.xml for the request with this id (a later state of the same join).
  void answerJoin(const std::string& id, const JoinAnswer& a);
  // The map-ready signal: ready.xml in the exchange folder, modified now.
  void touchReady();
  // The phone controller's files: pad/state.xml with these attributes, written `age`
  // ago, and what the program wrote to pad/in.xml ("" when nothing yet).
  void writePadState(const std::string& attributes, std::chrono::seconds age = std::chrono::seconds(0));
  std::string padIn() const;

 private:
  fs::path v_;
};

ModReply parseReply(const std::string& text);
// True when the text is one whole XML document.
bool wholeXML(const std::string& text);
std::optional<std::string> slurp(const fs::path& p);
}  // namespace fakemod
