/*
 * Holds a run's chat messages as a JSON object keyed by message id and copies them to and from one
 * file per player key. Loading reads and decodes the file first and then merges it into the run;
 * saving copies the messages out, sorts them and writes the newest. The run's lock covers only the
 * work on the object, so slow disk access does not block other users of the run.
 */
#include "hub/message_cache.h"

#include <algorithm>

#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "shell/config.h"
#include "shell/state.h"

namespace ov::hub {
namespace {
void sortByTime(std::vector<HubMessage>& v) {
  std::stable_sort(v.begin(), v.end(), [](const HubMessage& a, const HubMessage& b) { return a.time < b.time; });
}
}  // namespace

fs::path messagesFile(std::string_view key) {
  if (isHostKey(key)) return shell::configDir() / "messages.json";
  if (!validPlayerKey(key)) throw Error("bad player key");  // never a path of its own
  return shell::configDir() / ("messages_" + std::string(key) + ".json");
}

std::vector<HubMessage> readMessagesFile(const fs::path& file) {
  auto text = readFile(file);
  if (!text) return {};
  std::string err;
  json arr = parseJSON(*text, &err);
  if (!err.empty() || !arr.is_array()) return {};
  std::vector<HubMessage> out;
  out.reserve(arr.size());
  // Decoding is all or nothing: one bad entry also drops those already read.
  try {
    for (const auto& m : arr) out.push_back(hubMessageFrom(m));
  } catch (const std::exception&) {
    return {};  // a damaged file starts the identity empty; the first sync refills it
  }
  return out;
}

void writeMessagesFile(const fs::path& file, std::vector<HubMessage> msgs, size_t keep) {
  sortByTime(msgs);
  // 2500 messages with keep 2000 start at index 500; the size test stops the unsigned subtraction
  // from wrapping.
  size_t from = msgs.size() > keep ? msgs.size() - keep : 0;
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  for (size_t i = from; i < msgs.size(); ++i) arr.push_back(hubMessageJSON(msgs[i]));
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  // Invalid UTF-8 is replaced, since a strict dump would throw and lose the whole save.
  writeFileAtomic(file, arr.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), fs::perms(0600));
}

std::vector<HubMessage> runMessages(IdRun& run) {
  std::vector<HubMessage> out;
  std::scoped_lock l(run.mu);
  out.reserve(run.msgs.size());
  for (const auto& m : run.msgs) {
    try {
      out.push_back(hubMessageFrom(m));
    } catch (const std::exception&) {
      // an entry another writer left in another shape is not shown
    }
  }
  return out;
}

// A message with a known id replaces the old entry whole; lastMsg only ever rises.
void cacheMessage(IdRun& run, const HubMessage& m) {
  if (!run.msgs.is_object()) run.msgs = json::object();
  run.msgs[m.id] = hubMessageValue(m);
  run.lastMsg = std::max(run.lastMsg, m.time);
}

void loadMessagesFrom(IdRun& run, const fs::path& file) {
  auto msgs = readMessagesFile(file);
  std::scoped_lock l(run.mu);
  for (const auto& m : msgs) cacheMessage(run, m);
}

void saveMessagesTo(IdRun& run, const fs::path& file) {
  try {
    writeMessagesFile(file, runMessages(run));
  } catch (const std::exception& e) {
    shell::logf("message cache: {}", e.what());  // the previous file stays
  }
}

void loadMessages(IdRun& run) {
  try {
    loadMessagesFrom(run, messagesFile(run.key));
  } catch (const std::exception&) {
    // no file for a key outside the pattern
  }
}
void saveMessages(IdRun& run) {
  // messagesFile can throw before saveMessagesTo starts, outside that function's own try.
  try {
    saveMessagesTo(run, messagesFile(run.key));
  } catch (const std::exception& e) {
    shell::logf("message cache: {}", e.what());
  }
}

}  // namespace ov::hub
