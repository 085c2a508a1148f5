#include "bridge/live.h"
#include <cmath>
#include <nlohmann/json.hpp>
namespace ov::shell {
using nlohmann::json;
namespace {

void optAttr(XmlElem& e, const char* k, const std::optional<double>& v) {
  if (v) e.attr(k, *v);
}
json optJSON(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

std::string jStr(const json& o, const char* k) {
  auto it = o.find(k);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}
std::optional<double> jNum(const json& o, const char* k) {
  auto it = o.find(k);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}
bool jBool(const json& o, const char* k) {
  auto it = o.find(k);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}
int64_t jInt(const json& o, const char* k) {
  auto v = jNum(o, k);
  return v && std::fabs(*v) < 9e15 ? int64_t(*v) : 0;
}
}  // namespace

XmlElem liveXML(const Live& l) {
  XmlElem e("live");
  e.attr("version", l.Version).attr("updated", l.Updated).attr("epoch", l.Epoch).attr("every", l.Every);
  e.attr("place", l.Place).attr("lat", l.Lat).attr("lon", l.Lon);
  if (l.Now) {
    const WxNow& n = *l.Now;
    XmlElem& x = e.add("now");
    optAttr(x, "tempC", n.TempC);
    x.attr("text", n.Text);
    optAttr(x, "windKmh", n.WindKmh);
    x.attr("windDir", n.WindDir);
    optAttr(x, "humidity", n.Humidity);
    x.attr("kind", n.Kind).attr("station", n.Station).attr("observed", n.Observed);
    optAttr(x, "pressureHpa", n.PressureHpa);
    optAttr(x, "visibilityKm", n.VisibilityKm);
    optAttr(x, "gustKmh", n.GustKmh);
    optAttr(x, "dewC", n.DewC);
  }
  XmlElem forecast("forecast");
  for (const auto& p : l.Forecast)
    forecast.add("period")
        .attr("name", p.Name)
        .attr("tempC", p.TempC)
        .attr("isDay", p.IsDay)
        .attr("text", p.Text)
        .attr("detail", p.Detail)
        .attr("pop", p.Pop)
        .attr("wind", p.Wind)
        .attr("kind", p.Kind);
  e.add(std::move(forecast));
  XmlElem hourly("hourly");
  for (const auto& h : l.Hourly)
    hourly.add("hour")
        .attr("start", h.Start)
        .attr("tempC", h.TempC)
        .attr("isDay", h.IsDay)
        .attr("text", h.Text)
        .attr("pop", h.Pop)
        .attr("wind", h.Wind)
        .attr("kind", h.Kind);
  e.add(std::move(hourly));
  XmlElem alerts("alerts");
  for (const auto& a : l.Alerts)
    alerts.add("alert")
        .attr("id", a.ID)
        .attr("event", a.Event)
        .attr("headline", a.Headline)
        .attr("severity", a.Severity)
        .attr("expires", a.Expires)
        .attr("text", a.Text);
  e.add(std::move(alerts));
  if (l.Radar) {
    XmlElem r("radar");
    r.attr("station", l.Radar->Station).attr("file", l.Radar->File).attr("time", l.Radar->Time);
    for (const auto& f : l.Radar->Frames) r.add("frame").text = f;
    e.add(std::move(r));
  }
  XmlElem news("news");
  for (const auto& n : l.News)
    news.add("item").attr("title", n.Title).attr("source", n.Source).attr("date", n.Date).attr("text", n.Text);
  e.add(std::move(news));
  return e;
}

json liveToJSON(const Live& l) {
  json o = json::object();
  o["version"] = l.Version;
  o["updated"] = l.Updated;
  o["epoch"] = l.Epoch;
  o["every"] = l.Every;
  o["place"] = l.Place;
  o["lat"] = l.Lat;
  o["lon"] = l.Lon;
  if (l.Now) {
    const WxNow& n = *l.Now;
    json x = {{"tempC", optJSON(n.TempC)}, {"text", n.Text},         {"windKmh", optJSON(n.WindKmh)},
              {"windDir", n.WindDir},      {"humidity", optJSON(n.Humidity)}, {"kind", n.Kind},
              {"station", n.Station},      {"observed", n.Observed}};
    if (n.PressureHpa) x["pressureHpa"] = *n.PressureHpa;
    if (n.VisibilityKm) x["visibilityKm"] = *n.VisibilityKm;
    if (n.GustKmh) x["gustKmh"] = *n.GustKmh;
    if (n.DewC) x["dewC"] = *n.DewC;
    o["now"] = x;
  } else {
    o["now"] = nullptr;
  }
  json f = nullptr;
  for (const auto& p : l.Forecast)
    f.push_back({{"name", p.Name}, {"tempC", p.TempC}, {"isDay", p.IsDay}, {"text", p.Text}, {"detail", p.Detail},
                 {"pop", p.Pop}, {"wind", p.Wind}, {"kind", p.Kind}});
  o["forecast"] = f;
  if (!l.Hourly.empty()) {
    json h = json::array();
    for (const auto& p : l.Hourly)
      h.push_back({{"start", p.Start}, {"tempC", p.TempC}, {"isDay", p.IsDay}, {"text", p.Text}, {"pop", p.Pop},
                   {"wind", p.Wind}, {"kind", p.Kind}});
    o["hourly"] = h;
  }
  json a = nullptr;
  for (const auto& x : l.Alerts)
    a.push_back({{"id", x.ID}, {"event", x.Event}, {"headline", x.Headline}, {"severity", x.Severity},
                 {"expires", x.Expires}, {"text", x.Text}});
  o["alerts"] = a;
  if (l.Radar)
    o["radar"] = {{"station", l.Radar->Station}, {"file", l.Radar->File}, {"frames", l.Radar->Frames}, {"time", l.Radar->Time}};
  else
    o["radar"] = nullptr;
  json n = nullptr;
  for (const auto& x : l.News) n.push_back({{"title", x.Title}, {"source", x.Source}, {"date", x.Date}, {"text", x.Text}});
  o["news"] = n;
  o["errors"] = l.Errors.empty() ? json(nullptr) : json(l.Errors);
  return o;
}

void weatherFromJSON(const json& j, Live& l) {
  if (!j.is_object()) return;
  l.Now.reset();
  if (auto it = j.find("now"); it != j.end() && it->is_object()) {
    const json& x = *it;
    WxNow n;
    n.TempC = jNum(x, "tempC");
    n.Text = jStr(x, "text");
    n.WindKmh = jNum(x, "windKmh");
    n.WindDir = jStr(x, "windDir");
    n.Humidity = jNum(x, "humidity");
    n.Kind = jStr(x, "kind");
    n.Station = jStr(x, "station");
    n.Observed = jStr(x, "observed");
    n.PressureHpa = jNum(x, "pressureHpa");
    n.VisibilityKm = jNum(x, "visibilityKm");
    n.GustKmh = jNum(x, "gustKmh");
    n.DewC = jNum(x, "dewC");
    l.Now = n;
  }
  l.Forecast.clear();
  if (auto it = j.find("forecast"); it != j.end() && it->is_array())
    for (const auto& x : *it) {
      if (!x.is_object()) continue;
      l.Forecast.push_back({jStr(x, "name"), jNum(x, "tempC").value_or(0), jBool(x, "isDay"), jStr(x, "text"),
                            jStr(x, "detail"), jInt(x, "pop"), jStr(x, "wind"), jStr(x, "kind")});
    }
  l.Hourly.clear();
  if (auto it = j.find("hourly"); it != j.end() && it->is_array())
    for (const auto& x : *it) {
      if (!x.is_object()) continue;
      l.Hourly.push_back({jStr(x, "start"), jNum(x, "tempC").value_or(0), jBool(x, "isDay"), jStr(x, "text"),
                          jInt(x, "pop"), jStr(x, "wind"), jStr(x, "kind")});
    }
  l.Alerts.clear();
  if (auto it = j.find("alerts"); it != j.end() && it->is_array())
    for (const auto& x : *it) {
      if (!x.is_object()) continue;
      l.Alerts.push_back(
          {jStr(x, "id"), jStr(x, "event"), jStr(x, "headline"), jStr(x, "severity"), jStr(x, "expires"), jStr(x, "text")});
    }
}
}  // namespace ov::shell
