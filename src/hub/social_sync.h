// The social mirror of one identity: one Hub request for the whole social state,
// turned into social.xml in the identity's exchange folder. A reply that is not
// the expected JSON is refused before anything changes, so the documents of the
// last good sync stay as they were.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "base/xml.h"
#include "hub/identity.h"
#include "hub/social_records.h"
#include "hub/sync.h"
namespace ov::hub {
namespace fs = std::filesystem;

// The newest messages that go into the document.
inline constexpr size_t kDocMessages = 400;

// The sync path for the run's state and the two wishes.
std::string syncPath(IdRun& run, bool feeds, bool boards);

// Everything of one sync after the Hub answered: merges the reply's messages into
// the run, keeps feeds and boards, and builds the document. A reply of the wrong
// shape is refused while it is read (decodeSyncReply, syncReplyFrom), before the
// run is touched. `msgsChanged` tells whether the cache file needs saving.
XmlElem syncDocument(const SyncReply& reply, IdRun& run, bool feeds, bool boards, const Picker& pk,
                     Clock::time_point now, bool& msgsChanged);
// The same as the text of social.xml (xmlDocument of it, byte for byte), without
// copying the stored feed lists into a document first.
std::string syncDocumentText(const SyncReply& reply, IdRun& run, bool feeds, bool boards, const Picker& pk,
                             Clock::time_point now, bool& msgsChanged);
// The same from a parsed document (small replies and tests).
XmlElem syncDocument(const json& reply, IdRun& run, bool feeds, bool boards, const Picker& pk,
                     Clock::time_point now, bool& msgsChanged);

// The host's Hub wallpapers follow the sync; the owner of wallpapers installs this.
using WallpaperSync = std::function<void(const fs::path& D, const std::vector<std::string>& ids, const Config& c)>;
void setWallpaperSync(WallpaperSync f);
}  // namespace ov::hub
