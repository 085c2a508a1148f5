// The weather and news record the feed writes as "live.xml" and the status shows
// as JSON; the Hub's weather reply carries the same JSON shape.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <nlohmann/json_fwd.hpp>
#include "base/xml.h"
namespace ov::shell {

struct WxNow {
  std::optional<double> TempC;
  std::string Text;
  std::optional<double> WindKmh;
  std::string WindDir;
  std::optional<double> Humidity;
  std::string Kind, Station, Observed;
  std::optional<double> PressureHpa, VisibilityKm, GustKmh, DewC;
};
struct WxPeriod {
  std::string Name;
  double TempC = 0;
  bool IsDay = false;
  std::string Text, Detail;
  int64_t Pop = 0;
  std::string Wind, Kind;
};
struct WxHour {
  std::string Start;
  double TempC = 0;
  bool IsDay = false;
  std::string Text;
  int64_t Pop = 0;
  std::string Wind, Kind;
};
struct WxAlert {
  std::string ID, Event, Headline, Severity, Expires, Text;
};
struct WxRadar {
  std::string Station, File;
  std::vector<std::string> Frames;  // oldest first; File is the last
  std::string Time;
};
struct NewsItem {
  std::string Title, Source, Date, Text;
};

struct Live {
  int64_t Version = 1;
  std::string Updated;  // local "YYYY-MM-DD HH:MM"
  int64_t Epoch = 0;
  int64_t Every = 0;
  std::string Place;
  double Lat = 0, Lon = 0;
  std::optional<WxNow> Now;
  std::vector<WxPeriod> Forecast;
  std::vector<WxHour> Hourly;
  std::vector<WxAlert> Alerts;
  std::optional<WxRadar> Radar;
  std::vector<NewsItem> News;
  std::vector<std::string> Errors;  // JSON only
};

// The "live" element of the file.
XmlElem liveXML(const Live& l);
// The JSON form (empty lists as null, "hourly" left out when empty).
nlohmann::json liveToJSON(const Live& l);
// Reads now, forecast, hourly and alerts of a reply in the JSON form into the
// record, field by field (values of the wrong type count as missing).
void weatherFromJSON(const nlohmann::json& j, Live& l);
}  // namespace ov::shell
