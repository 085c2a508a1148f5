// The user's own channel lists, as the rest of Live TV sees them.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "livetv/channels.h"
namespace ov::livetv {
// Loads the sealed store once and starts the refresh of lists that are due; never waits.
void ltvMineEnsure();
// The own channels of every list, in list order. Takes the store's lock: the state lock
// may be held by the caller, never the other way round.
std::vector<ltvChannelPtr> ltvMineChannels();
// The number of own lists.
int ltvMineCount();
// Whether the stored lists are sealed with the system's per-user data protection.
bool ltvMineProtected();
// The list's name, or "My channels" when no list has that id.
std::string ltvMineName(std::string_view id);
}  // namespace ov::livetv
