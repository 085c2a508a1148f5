// State shared by the bus and the features it serves, under the bus lock: the seen
// request ids, the archive-video downloads and the AI question count.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>
#include "base/sync.h"
namespace ov::bridge {

struct Download {
  std::string id, title;
  double progress = 0;
  std::string state;  // downloading, done, failed
  std::string file, error;
};

struct BusShared {
  ChangedMutex mu;  // the bus lock; its changes count for the status reply
  std::unordered_set<std::string> seenIDs;
  std::vector<std::string> downloadOrder;
  std::map<std::string, Download> downloads;
  int aiCount = 0;
};
BusShared& busShared();

inline constexpr size_t kSeenLimit = 20000;
// Notes a request id; false when it was already seen (the set starts over at the limit).
bool noteSeen(BusShared& b, const std::string& id);
}  // namespace ov::bridge
