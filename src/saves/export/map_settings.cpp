#include "saves/export/map_settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/files.h"
#include "base/text.h"
#include "saves/export/fields.h"

namespace ov::saves {
namespace {

const char kNoSnowNote[] = "This base map has no snow weather, so snow can't be added to it.";

bool oneOf(std::string_view v, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

// A number, where an infinite one (written so, or too large to hold) counts too: it is
// clamped afterwards.
bool readShift(std::string_view s, double& out) {
  double sign = 1;
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    sign = body[0] == '-' ? -1 : 1;
    body.remove_prefix(1);
  }
  if (!body.empty() && body[0] != '-' && parseDouble(body, out)) {
    out *= sign;
    return true;
  }
  std::string lower = toLowerASCII(body);
  double v;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v);
  // parseDouble reads numbers too small to hold as zero, so an overflow left here is a huge one.
  bool huge = !body.empty() && body[0] != '-' && r.ptr == body.data() + body.size() &&
              r.ec == std::errc::result_out_of_range;
  if (lower == "inf" || lower == "infinity" || huge) {
    out = sign * std::numeric_limits<double>::infinity();
    return true;
  }
  return false;
}

bool versionForm(std::string_view v) {
  int groups = 0;
  size_t i = 0;
  while (true) {
    size_t d = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++d;
    if (d < 1 || d > 3) return false;
    ++groups;
    if (i == v.size()) return groups == 4;
    if (v[i] != '.' || groups == 4) return false;
    ++i;
  }
}

// Plain decimal, shortest digits that read back, no exponent.
std::string plainNumber(double v) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

double snowScale(std::string_view level) {
  if (level == "off") return 0;
  if (level == "light") return 0.5;
  if (level == "heavy") return 1.8;
  return 1;
}

// The factor of that weather for that object type, 1 when there is none.
double weatherFactor(std::string_view weather, std::string_view type) {
  struct Row {
    std::string_view weather, type;
    double factor;
  };
  static constexpr Row rows[] = {
      {"sunny", "SUN", 1.6},   {"sunny", "CLOUDY", 0.9}, {"sunny", "RAIN", 0.5},    {"sunny", "HAIL", 0.5},
      {"sunny", "SNOW", 0.7},  {"dry", "SUN", 1.4},      {"dry", "CLOUDY", 1.1},    {"dry", "RAIN", 0.3},
      {"dry", "HAIL", 0.3},    {"stormy", "SUN", 0.7},   {"stormy", "RAIN", 1.5},   {"stormy", "HAIL", 1.8},
      {"stormy", "TWISTER", 2.5}, {"rainy", "SUN", 0.6}, {"rainy", "CLOUDY", 1.2}, {"rainy", "RAIN", 2},
  };
  for (const auto& r : rows)
    if (r.weather == weather && r.type == type) return r.factor;
  return 1;
}

void shiftTemperature(xnode& variation, std::string_view name, double shift) {
  for (auto& a : variation.Attrs) {
    if (a.Name != name) continue;
    double v;
    if (parseDouble(a.Value, v)) a.Value = plainNumber(v + shift);
    return;
  }
}

}  // namespace

meSettings settingsFrom(const xnode& root) {
  meSettings s;
  if (const xattr* a = root.attr("snow"); a && oneOf(a->Value, {"normal", "off", "light", "heavy"})) s.Snow = a->Value;
  if (const xattr* a = root.attr("weather"); a && oneOf(a->Value, {"normal", "sunny", "dry", "stormy", "rainy"}))
    s.Weather = a->Value;
  if (const xattr* a = root.attr("tempShift")) {
    double v;
    if (readShift(a->Value, v) && !std::isnan(v)) s.TempShift = std::clamp(v, -10.0, 10.0);
  }
  if (const xattr* a = root.attr("hail")) s.Hail = a->Value != "false";
  if (const xattr* a = root.attr("twister")) s.Twister = a->Value != "false";
  if (const xattr* a = root.attr("startHour")) {
    int64_t h;
    if (parseInt(a->Value, h) && h >= 0 && h <= 23) s.StartHour = int(h);
  }
  if (const xattr* a = root.attr("author")) {
    s.Author = clipName(a->Value);
    s.HasAuthor = !s.Author.empty();
  }
  if (const xattr* a = root.attr("version"); a && versionForm(a->Value)) {
    s.Version = a->Value;
    s.HasVersion = true;
  }
  if (const xattr* a = root.attr("description")) s.Description = cutBytes(trimSpace(a->Value), 600);
  if (const xattr* a = root.attr("multiplayer")) s.Multiplayer = a->Value != "false";
  return s;
}

meSettings readSaveSettings(const std::filesystem::path& save) {
  if (!fileExists(save / "ovme_mapsettings.xml")) return {};
  return settingsFrom(readXMLFile(save / "ovme_mapsettings.xml"));
}

meEnvResult applyEnvironment(xnode& root, const meSettings& s) {
  if (s.StartHour > 0) setAttr(root, "startHour", std::to_string(s.StartHour));
  const double scale = snowScale(s.Snow);
  const bool snowOff = s.Snow == "off";

  for (xnode* p : root.FindAll("/preset"))
    if (attrText(*p, "typeId") == "SNOW" && p->attr("snowfallScale"))
      setAttr(*p, "snowfallScale", fmt::format("{:.2f}", std::max(0.01, scale)));

  bool metSnow = false;
  auto seasons = root.FindAll("/season");
  // Later seasons first: a season inside another is done before its parent's children move.
  for (auto it = seasons.rbegin(); it != seasons.rend(); ++it) {
    xnode& season = **it;
    std::vector<xnode> kept;
    kept.reserve(season.Children.size());
    for (auto& c : season.Children) {
      if (c.Tag != "object") {
        kept.push_back(std::move(c));
        continue;
      }
      const std::string type = attrText(c, "typeName");
      double w = 0;
      if (!parseDouble(attrText(c, "weight"), w)) w = 0;
      w *= weatherFactor(s.Weather, type);
      if ((type == "HAIL" && !s.Hail) || (type == "TWISTER" && !s.Twister)) continue;
      if (type == "SNOW") {
        metSnow = true;
        if (snowOff) continue;
        w *= scale;
      }
      if (w > 0) setAttr(c, "weight", fmt::format("{:.0f}", std::max(1.0, std::round(w))));
      for (auto& v : c.Children) {
        if (v.Tag != "variation") continue;
        if (snowOff)
          std::erase_if(v.Children, [](const xnode& r) {
            return r.Tag == "rain" && attrText(r, "presetId").starts_with("SNOW");
          });
        if (s.TempShift != 0) {
          shiftTemperature(v, "minTemperature", s.TempShift);
          shiftTemperature(v, "maxTemperature", s.TempShift);
        }
      }
      kept.push_back(std::move(c));
    }
    season.Children = std::move(kept);
  }

  meEnvResult out{s.Snow, s.Weather, {}};
  if (!snowOff && !metSnow) out.Notes.push_back(kNoSnowNote);
  return out;
}
}  // namespace ov::saves
