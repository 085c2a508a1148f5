// Operations of the phone and commerce features that other parts already call; not built yet.
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/http.h"
#include "phone/services.h"
namespace ov::phone {
}  // namespace ov::phone
