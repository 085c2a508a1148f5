// The shared PC media record behind its lock: helper control, the current track with its
// art, the helper's last error and the tracks already looked up on the web. The lock is
// held only to read and write these fields, never during file, picture or network work.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include "media/pc_media.h"
namespace ov::media::pcm {

struct Record {
  std::mutex mu;
  bool running = false;
  std::shared_ptr<PcHelperCtl> ctl;
  std::string key, artFile, artId, artColor, loggedKey;
  int64_t trackSince = 0, titleGoneSince = 0;  // Unix ms; 0 = not set
  std::string helperErr;
  bool hasHelperErr = false;
  std::set<std::string> webTried;
};
// Never destroyed: background tasks may still touch it at exit.
Record& rec();
int64_t nowMs();
// Background tasks alive (supervisors and web lookups), for the tests' reset.
std::atomic<int>& tasks();
}  // namespace ov::media::pcm
