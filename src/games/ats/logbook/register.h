// The logbook's registration: its extra phone kinds, and the operations the connector
// asks of it through atsNeighbours() (the program calls it at start, before the truck
// phones' pipe server runs, and before atsPhoneAppsReg).
#pragma once
namespace ov::ats {
void atsLogbookReg();
// Its part of atsNeighbours() alone (atsLogbookReg fills it first; tests that register
// no kinds call it).
void atsLogbookHooks();
}  // namespace ov::ats
