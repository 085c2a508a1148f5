// The one unit that compiles the JSON library's heavy templates (see the header).
#include "base/json_templates.h"

OV_JSON_TEMPLATES(template)
