// Operations of the game bridge that are not built yet: the picture import.
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "bridge/dispatch.h"
#include "bridge/services.h"
namespace ov::bridge {
void importLoop() {}

}  // namespace ov::bridge
