/*
 * Turns the calls of one hub poll into calls.xml for one player. writeCalls parses the list, lets
 * the hooks add voice state for the host or marks a guest's active calls, and compares a signature
 * with the one kept in the player's IdRun. Avatars are looked up and the file is written when that
 * signature differs. A host's pass holds callsFileLock from before the hooks run until the write
 * has ended.
 */
#include "hub/calls_doc.h"

#include "base/text.h"
#include "bridge/bus.h"
#include "shell/state.h"

namespace ov::hub {
namespace {
std::mutex gHooksMu;
CallHooks gHooks;

// Returns a copy, so callbacks run without gHooksMu held and a callback may itself call
// setCallHooks without deadlock.
CallHooks hooks() {
  std::scoped_lock l(gHooksMu);
  return gHooks;
}
}  // namespace

std::mutex& callsFileLock() {
  static std::mutex mu;
  return mu;
}

void setCallHooks(CallHooks h) {
  std::scoped_lock l(gHooksMu);
  gHooks = std::move(h);
}

// Null gives an empty list. One malformed entry throws and drops the whole result, so a caller
// never sees half a list.
std::vector<XCall> callsFrom(const json& calls) {
  if (!calls.is_null() && !calls.is_array()) throw BadReply("bad reply from the server: \"calls\" is not a list");
  std::vector<XCall> out;
  if (calls.is_null()) return out;
  for (const auto& c0 : calls) {
    const json& c = jRec(c0, "calls");
    XCall x;
    x.epoch = jInt(c, "epoch");
    x.canResume = jTruth(c, "canResume");
    x.id = jText(c, "id");
    x.with = jText(c, "with");
    x.name = jText(c, "name");
    x.avatarID = jText(c, "avatar");
    x.state = jText(c, "state");
    x.incoming = jTruth(c, "incoming");
    x.start = jInt(c, "start");
    x.answer = jInt(c, "answer");
    out.push_back(std::move(x));
  }
  return out;
}

std::string calls2Sig(const std::vector<XCall>& calls) {
  std::string s;
  for (const auto& c : calls) {
    s += c.id;
    s += c.state;
    s += std::to_string(c.epoch);
    s += c.canResume ? "true" : "false";
    s += c.voice;
    s += c.muted ? "true" : "false";
    s += ";";
  }
  return s;
}

void calls2Decorate(std::string_view key, std::vector<XCall>& calls) {
  for (auto& c : calls) {
    c.voice.clear();
    c.muted = false;
  }
  if (!isHostKey(key)) {
    for (auto& c : calls)
      if (c.state == "active") c.voice = "novorn";
    return;
  }
  if (auto h = hooks(); h.decorateHost) h.decorateHost(calls);
}

XmlElem callsDoc(const std::vector<XCall>& calls, int64_t nowMs) {
  XmlElem e("calls");
  e.attr("time", nowMs);
  for (const auto& c : calls) {
    XmlElem& x = e.add("call");
    if (c.epoch != 0) x.attr("epoch", c.epoch);
    if (c.canResume) x.attr("canResume", true);
    x.attr("id", c.id).attr("with", c.with).attr("name", c.name).attrOpt("avatar", c.avatar);
    x.attr("state", c.state).attr("incoming", c.incoming).attr("start", c.start).attr("answer", c.answer);
    x.attrOpt("voice", c.voice);
    if (c.muted) x.attr("muted", true);
  }
  return e;
}

void writeCalls(const fs::path& D, const json& pollCalls, IdRun& run, bool pictures, const shell::Config& c) {
  std::vector<XCall> calls;
  try {
    calls = callsFrom(pollCalls);
  } catch (const BadReply& e) {
    shell::logf("calls: {}", oneLine(e.what()));  // the last calls.xml stays
    return;
  }
  const bool host = isHostKey(run.key);
  std::unique_lock<std::mutex> fileLock;
  // The mutex is not recursive, so a hook called below must not take callsFileLock itself.
  if (host) fileLock = std::unique_lock(callsFileLock());
  const CallHooks h = hooks();
  if (host && h.voiceUpdate) h.voiceUpdate(calls);
  calls2Decorate(run.key, calls);
  const std::string sig = calls2Sig(calls);
  {
    // Must follow the decoration, since voice and muted are part of the signature. No calls give
    // an empty signature, the same as a new run's, so a player without calls gets no file.
    std::scoped_lock l(run.mu);
    bool same = sig == run.callsSig;
    run.callsSig = sig;
    if (same) return;
  }
  const Picker pk{c, D, pictures};
  // Picture ids are not in the signature, so a new avatar alone changes nothing until a signed
  // field does.
  for (auto& call : calls) call.avatar = pk.get("avatars", call.avatarID);
  if (host && h.remember) h.remember(D, calls);
  try {
    std::error_code ec;
    fs::create_directories(D, ec);
    bridge::writeXMLFile(D / "calls.xml", callsDoc(calls, unixMs(std::chrono::system_clock::now())));
  } catch (const std::exception& e) {
    shell::logf("calls: {}", oneLine(e.what()));  // written again when the calls change
  }
}

}  // namespace ov::hub
