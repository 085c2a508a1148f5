// Operations of the phone and commerce features that other parts already call; not built yet.
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/http.h"
#include "phone/services.h"
namespace ov::phone {
nlohmann::json voiceState() { return nullptr; }
bool voiceCallActive() { return false; }
// Registered directly by the server; until calls land they answer as an unknown route.
void voiceSignalAPI(const http::Request&, http::Response& res) { res.text(404, "404 page not found"); }
void voiceHangupAPI(const http::Request&, http::Response& res) { res.text(404, "404 page not found"); }
void voiceStateAPI(const http::Request&, http::Response& res) { res.text(404, "404 page not found"); }
void partyRoutes(http::Mux&) {}
void phoneBackupRoutes(http::Mux&) {}
void friendsPageRoutes(http::Mux&) {}
void notifCenterRoutes(http::Mux&) {}
void startGiftInstaller() {}
void giftRoutes(http::Mux&) {}
}  // namespace ov::phone
