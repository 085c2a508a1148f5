// Each identity's chat messages on disk, so the phone keeps its history across
// restarts. The file holds the newest kMaxCachedMessages, oldest first.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include "hub/identity.h"
#include "hub/social_records.h"
#include "hub/sync.h"
namespace ov::hub {
namespace fs = std::filesystem;

inline constexpr size_t kMaxCachedMessages = 2000;

// "messages.json" for the host, "messages_<key>.json" for a guest, in the
// configuration folder.
fs::path messagesFile(std::string_view key);
// The messages of a cache file, or nothing when it is missing or damaged.
std::vector<HubMessage> readMessagesFile(const fs::path& file);
// Sorted oldest first, the newest `keep` written whole (0600) through a temporary
// file. Throws ov::Error when it cannot be written; the old file then stays.
void writeMessagesFile(const fs::path& file, std::vector<HubMessage> msgs, size_t keep = kMaxCachedMessages);

// The cached messages of the run, in no order (taken under its lock). Entries that
// do not read as messages are skipped.
std::vector<HubMessage> runMessages(IdRun& run);
// Puts a message into the run's cache (caller holds run.mu).
void cacheMessage(IdRun& run, const HubMessage& m);

// Loads run.key's file into the run (loadMessages of sync.h); saves after a sync
// changed the cache. Save failures are logged, never thrown.
void saveMessages(IdRun& run);
void loadMessagesFrom(IdRun& run, const fs::path& file);
void saveMessagesTo(IdRun& run, const fs::path& file);
}  // namespace ov::hub
