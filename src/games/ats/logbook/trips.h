// Whole trips from the event log: one per delivered or cancelled job, with the fines,
// tolls and crossings between its start and its end; the trip list and the records.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "bridge/bus.h"
#include "games/ats/logbook/event_log.h"
namespace ov::ats {
struct atsTrip {
  int64_t Time = 0;
  std::string Kind, Cargo, Src, Dst, SrcSt, DstSt;
  double Km = 0, Mi = 0, Revenue = 0, XP = 0, MassKg = 0, Damage = 0;
  bool Clean = false;
  int64_t Start = 0, DurS = 0;
  int64_t Fines = 0;
  double FinesD = 0, Tolls = 0, Ferry = 0;
  std::string Text;
  atsLogRec line;  // the ending event (not written)
  nlohmann::ordered_json toJSON() const;  // the record's key order
  // Fills Text from the ending event when it was left out.
  void addText();
};
double atsEvCost(const atsLogLine& l);
std::string atsEvCargo(const atsLogLine& l);
std::string atsEvSrc(const atsLogLine& l);
// The trips of these events, in log order.
// Views that show no delivery text leave it out (withText false): it is the costly part.
std::vector<atsTrip> atsTripsOf(const std::vector<atsLogRec>& log, bool withText = true);
std::vector<atsTrip> atsXAllTrips(bool withText = true);
// The money sign of every statistics reply.
std::string atsStatsCurrency();
// The replies of the trip list and the records; each trip keeps its record's key order.
nlohmann::ordered_json atsXTrips(const std::vector<bridge::Field>& fields);
nlohmann::ordered_json atsXRecords();
// A field's value as a base-10 64-bit integer; 0 when missing or unreadable.
int64_t atsFieldInt64(const std::vector<bridge::Field>& fields, const char* name);
}  // namespace ov::ats
