// What the rest of the program calls of phone messaging, calls, parties and commerce.
#pragma once
#include <cstdint>
#include <string>
#include <nlohmann/json_fwd.hpp>
namespace ov::http { class Mux; struct Request; struct Response; }
namespace ov::shell { struct Config; }
namespace ov::bridge { struct Request; }
namespace ov::phone {
// A family-mode question answered by the AI contacts: the answer, the source that
// gave it ("via", empty when none) and the questions left (-1 when not reported).
struct FamilyAIAnswer {
  std::string answer, via;
  int64_t left = -1;
};
// Throws ov::Error with the reason.
FamilyAIAnswer askFamilyAI(const shell::Config& c, const bridge::Request& req);

// The active one-to-one call, or null.
nlohmann::json voiceState();
// The host's ringing call ({"id", "name", "incoming"}), or null.
nlohmann::json ringState();
bool voiceCallActive();  // idle probe
void voiceSignalAPI(const http::Request& req, http::Response& res);
void voiceHangupAPI(const http::Request& req, http::Response& res);
void voiceStateAPI(const http::Request& req, http::Response& res);
// The call routes with their rules (state, signal, hang-up).
void voiceRoutes(http::Mux& mux);
// Hands the Hub client's call writer the voice side of the host's calls (start-up).
void installCallHooks();
// A page asked /api/status: it runs the call itself, so no call window is opened.
void voicePolled();
void partyRoutes(http::Mux& mux);
void phoneBackupRoutes(http::Mux& mux);
void friendsPageRoutes(http::Mux& mux);
void notifCenterRoutes(http::Mux& mux);
// Commerce and farm sharing.
void startGiftInstaller();  // returns at once
void giftRoutes(http::Mux& mux);
}  // namespace ov::phone
