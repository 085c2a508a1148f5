// calls.xml, the phone's call screen: the calls of the last poll, rewritten only
// when something the phone shows has changed.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "base/xml.h"
#include "hub/identity.h"
#include "hub/social_records.h"
#include "hub/sync.h"
namespace ov::hub {
namespace fs = std::filesystem;

struct XCall {
  int64_t epoch = 0;
  bool canResume = false;
  std::string id, with, name, avatarID, avatar, state;
  bool incoming = false;
  int64_t start = 0, answer = 0;
  std::string voice;  // the desktop call window's voice state
  bool muted = false;
};
// The poll's calls; throws BadReply for a list of the wrong shape.
std::vector<XCall> callsFrom(const json& calls);
// id, state, epoch, canResume, voice, muted and ";" per call.
std::string calls2Sig(const std::vector<XCall>& calls);
XmlElem callsDoc(const std::vector<XCall>& calls, int64_t nowMs);

// The one lock of the host's calls.xml, shared with the call window's rewriter.
std::mutex& callsFileLock();

// What the desktop call window adds for the host; installed by its owner. Until
// then the host's calls carry no voice state.
struct CallHooks {
  std::function<void(const std::vector<XCall>&)> voiceUpdate;   // follows the active call
  std::function<void(std::vector<XCall>&)> decorateHost;        // voice and muted of the active call
  std::function<void(const fs::path&, const std::vector<XCall>&)> remember;  // for the rewriter
};
void setCallHooks(CallHooks h);
// Clears voice and muted, then gives the active call its state: "novorn" for a guest.
void calls2Decorate(std::string_view key, std::vector<XCall>& calls);
}  // namespace ov::hub
