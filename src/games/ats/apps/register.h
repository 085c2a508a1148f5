// The truck phone apps' registration: their extra phone kinds, and the operations the
// connector asks of them through atsNeighbours() (the program calls them at start, in
// this order, after atsLogbookReg and before the truck phones' pipe server runs).
#pragma once
namespace ov::ats {
void atsPhoneAppsReg();
void atsMediaAppsReg();
}  // namespace ov::ats
