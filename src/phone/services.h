// What the rest of the program calls of phone messaging, calls, parties and commerce.
#pragma once
#include <nlohmann/json_fwd.hpp>
namespace ov::http { class Mux; struct Request; struct Response; }
namespace ov::phone {
// The active one-to-one call, or null.
nlohmann::json voiceState();
bool voiceCallActive();  // idle probe
void voiceSignalAPI(const http::Request& req, http::Response& res);
void voiceHangupAPI(const http::Request& req, http::Response& res);
void voiceStateAPI(const http::Request& req, http::Response& res);
void partyRoutes(http::Mux& mux);
void phoneBackupRoutes(http::Mux& mux);
void friendsPageRoutes(http::Mux& mux);
void notifCenterRoutes(http::Mux& mux);
// Commerce and farm sharing.
void startGiftInstaller();  // returns at once
void giftRoutes(http::Mux& mux);
}  // namespace ov::phone
