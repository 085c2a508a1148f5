// The phone controller's card on the program's own page: its status record, the
// change request of "/api/pad", and the PC's network addresses the QR code may carry.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/http.h"

namespace ov::pad {
// 10/8, 172.16/12, 192.168/16, also in the IPv4-mapped IPv6 form.
bool isPrivateV4(std::string_view address);
// The addresses to offer from what the system says: the local address of a UDP socket
// "connected" towards the internet, and the addresses of the interfaces that are up,
// not loopback and carry a mask. Private ones, the UDP one first, the rest sorted;
// else the UDP one alone when it is a usable IPv4 address.
std::vector<std::string> padIPsFrom(const std::string& udpLocal, const std::vector<std::string>& interfaces);
// The PC's addresses: DADERURURARIZ_PAD_IPS (comma-separated IPv4) when set, else the system's.
std::vector<std::string> padIPs();
// The card's record (takes the pad lock).
nlohmann::json padStatus();
// "/api/pad": the status for any method; POST from our own page changes first.
void padAPI(const http::Request& req, http::Response& res);
}  // namespace ov::pad
