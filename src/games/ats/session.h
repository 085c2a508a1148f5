// One connection of the truck-game plugin: newline-delimited JSON both ways, the
// session's outgoing queue, and the connection state all sessions share.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>
#include "platform/pipe_server.h"
namespace ov::ats {
using Steady = std::chrono::steady_clock;

inline constexpr size_t kLineLimit = 262144;  // bytes of one line, without its line feed
inline constexpr size_t kQueueSlots = 128;
inline constexpr int kMaxInflight = 8;

struct atsHello {
  std::string plugin, game, gameVer, sdk, api;
  int64_t proto = 0;
  std::string overlay, overlayErr;
  nlohmann::json toJSON() const;  // proto, overlay and overlayErr left out while empty
};

struct atsTruck {
  double speed = 0, rpm = 0;
  int64_t gear = 0;
  double fuel = 0, fuelCap = 0, odo = 0;
  std::string brand, name;
  double x = 0, z = 0, cruise = 0;
  bool parking = false, lights = false, engine = false;
};
struct atsJob {
  std::string cargo;
  double massKg = 0;
  std::string srcCity, srcCo, dstCity, dstCo;
  double income = 0, deadlineMin = 0;
};
struct atsNav {
  double distM = 0, timeS = 0, limit = 0;
};
struct atsTele {
  std::optional<atsTruck> truck;
  std::optional<atsJob> job;
  std::optional<atsNav> nav;
  bool paused = false;
  Steady::time_point at{};
};

class atsSession : public std::enable_shared_from_this<atsSession> {
 public:
  atsSession(std::shared_ptr<platform::ByteStream> conn, std::string client);
  atsSession(const atsSession&) = delete;
  atsSession& operator=(const atsSession&) = delete;

  // Queues one message without waiting; false when it was not queued. An answer too
  // long for the game goes as the game's error instead.
  bool send(const nlohmann::json& msg);
  // The same for a message whose keys go out in the order they were made.
  bool sendInOrder(const nlohmann::ordered_json& msg);
  void close();   // once; from any task
  void writer();  // body of the writer task
  void handleLine(std::string_view line, Steady::time_point now);
  void handleLine(std::string_view line);
  bool ended() const;

  int n = 0;                       // set once, before the session is shared
  const std::string client;        // recorded only
  // Under atsMu:
  atsHello hello;
  int inflight = 0;

 private:
  bool queueLine(std::string line);
  void runRequests();  // body of a request task

  std::shared_ptr<platform::ByteStream> conn_;
  mutable std::mutex qmu_;  // the queue, writing, done and the requests; never held with atsMu
  std::condition_variable qcv_, jobsCv_;
  std::deque<std::string> out_;
  bool writing_ = false;  // the writer is writing a line it took from the queue
  bool done_ = false;
  // Admitted requests waiting for a task, and the tasks idle (at most 8 tasks: a task is
  // started only when none is idle, and at most 8 requests are in flight).
  std::deque<std::function<void()>> jobs_;
  int idleTasks_ = 0;
  std::optional<Steady::time_point> lastTele_;  // the reader's only
};
using SessionPtr = std::shared_ptr<atsSession>;

// The lock of the shared connection state below.
std::mutex& atsMu();
struct atsConnState {
  std::map<int, SessionPtr> sessions;
  int sessionSeq = 0;
  SessionPtr current;
  std::optional<Steady::time_point> lastSeen;
  std::optional<atsTele> latestTele;
  bool phoneOpen = false;
  int64_t reqs = 0, refused = 0;
  std::string lastKind;
  std::string pipeName, pipeErr;
  int64_t drops = 0;
};
atsConnState& atsState();  // read and written only under atsMu
// Forgets every session and counter (tests).
void atsResetState();

// Who answers a request (tests replace it); atsPhoneReq when empty.
extern std::function<std::pair<nlohmann::ordered_json, std::string>(const std::string& kind, const std::string& args)>
    atsReqFn;

// The clock of the session layer (tests set it); steady_clock when empty.
extern std::function<Steady::time_point()> atsClock;
Steady::time_point atsNow();
// The wall clock in Unix seconds, for what is stored or shown (tests set it).
extern std::function<int64_t()> atsUnixClock;
int64_t atsUnixNow();

// A buffered reader of 65,536 bytes over a stream.
class LineReader {
 public:
  explicit LineReader(platform::ByteStream& s) : s_(s) {}
  // Up to and including the next line feed; false at the end of the stream (or an error,
  // whose text goes to *err) before any byte.
  struct Piece {
    std::string_view bytes;
    bool lineEnd = false;
  };
  bool next(Piece& p, std::string* err);

 private:
  platform::ByteStream& s_;
  std::string buf_ = std::string(65536, '\0');
  size_t at_ = 0, len_ = 0;
};
struct LineRead {
  std::string line;     // trailing CR and LF cut; empty when tooLong
  bool tooLong = false;
  bool stop = false;    // the last read ended the stream or failed
  std::string err;      // the failure's text ("" at a plain end)
};
LineRead atsReadLine(LineReader& r, size_t limit);

// Whether the line is an object whose last top-level key "t" is the plain text "tele".
// Such a line is dropped inside the telemetry gate whatever else it holds (a broken one
// would be dropped too), so it needs no decoding there. False wherever the line does not
// plainly say so (escaped keys or values, anything unexpected): those are read in full.
bool atsPlainTele(std::string_view line);

// Serves one connection until its stream ends.
void atsServeConn(std::shared_ptr<platform::ByteStream> stream, std::string client);

// An answer to a request; its data keeps the order of its keys.
nlohmann::ordered_json atsRes(const std::string& id, const nlohmann::ordered_json& data, const std::string& err);
nlohmann::json atsCfgMsg();
void atsPush(const std::string& kind, const nlohmann::json& data);
void atsSendCfgAll();
std::vector<SessionPtr> atsSessionsNow();
bool atsHasSession();
void atsSetPipe(const std::string& name, const std::string& err);
nlohmann::json atsPipeState();

// The 30 s rule: a current session heard less than 30 s ago whose game is served.
bool atsActiveAt(Steady::time_point now);
}  // namespace ov::ats
