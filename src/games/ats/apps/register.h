// The truck phone apps' registration: their extra phone kinds, and the operations the
// connector asks of them through atsNeighbours() (the program calls them at start, in
// this order, after atsLogbookReg and before the truck phones' pipe server runs).
#pragma once
namespace ov::ats {
void atsPhoneAppsReg();
void atsMediaAppsReg();
// Their part of atsNeighbours() alone (atsPhoneAppsReg fills it first; tests that
// register no kinds call it).
void atsAppsHooks();
}  // namespace ov::ats
