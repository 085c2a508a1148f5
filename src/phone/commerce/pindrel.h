// The Pindrel board: listing, viewing and writing postings with their photos (the
// second generation), and the acts on a posting's takers and life (the first).
#pragma once
#include <cstddef>
#include <string>
#include <vector>
#include "base/json.h"
#include "bridge/bus.h"
#include "hub/social_records.h"
#include "shell/config.h"
namespace ov::phone::commerce {
// ^[0-9a-f]{6,16}$
bool isPostingID(std::string_view s);
bool pindrelBeam(const shell::Config& c, const bridge::Request& req);
std::vector<bridge::Field> pindrelFields(bool full, const json& post);
std::vector<bridge::Field> pindrelFields2(bool full, const json& post);
void pindrelOne(bridge::Response& reply, const hub::Picker& picker, const json& post);
// The first photo of each post fetched into "pindrel": one task per id (an empty id
// gets none), at most `gate` fetches at once, every task joined before it returns.
// A fetch that fails or throws leaves its slot empty.
std::vector<std::string> fetchThumbs(const hub::Picker& picker, const std::vector<std::string>& ids, size_t gate);
// The first generation's acts (take, untake, pick, close, reopen, reply, delete).
void handlePindrel(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req);
}  // namespace ov::phone::commerce
