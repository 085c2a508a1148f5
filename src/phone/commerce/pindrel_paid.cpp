// Paid jobs on the Pindrel board: contracts between a posting's author and its worker,
// with the money moves that the game at this PC carries out in the savegame.
#include <limits>
#include "base/error.h"
#include "base/text.h"
#include "hub/hub_request.h"
#include "hub/identity.h"
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/commerce_read.h"
#include "phone/commerce/pindrel.h"
namespace ov::phone {
using bridge::fB;
using bridge::fI;
using bridge::Field;
namespace commerce {
namespace {
// Caps on the jobs, takers and money moves that one reply carries. A job takes 12 fields in its
// short form, so status sends at most 40 * 12 = 480 job fields.
constexpr size_t kPaidJobs = 40, kPaidTakers = 20, kPaidMoves = 50;

// Lower-case hex only, with both bounds inclusive; one capital letter makes the whole text fail.
bool isHex(std::string_view s, size_t min, size_t max) {
  if (s.size() < min || s.size() > max) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
bool isContractID(std::string_view s) { return isHex(s, 8, 16); }
// ops and report share this test, so a move that ops handed out has a kind that report accepts
// back.
bool isMoveKind(std::string_view s) { return s == "hold" || s == "release" || s == "refund"; }


// Only the 12 short fields carry the prefix p. The full part uses bare names, so a full contract
// goes out with an empty prefix and one to a reply, while lists take the short form, as j0_cid,
// j1_cid.
std::vector<Field> paidFields(const std::string& p, bool full, const json& c) {
  std::vector<Field> out = {
      {p + "cid", jText(c, "cid")},
      {p + "post", jText(c, "post")},
      {p + "title", clip(jText(c, "title"), 80)},
      {p + "state", jText(c, "state")},
      {p + "stateText", clip(jText(c, "stateText"), 120)},
      fI(p + "amount", jInt(c, "amount")),
      {p + "task", clip(jText(c, "task"), 80)},
      {p + "server", clip(jText(c, "server"), 60)},
      {p + "role", jText(c, "role")},
      {p + "posterName", clip(jText(c, "posterName"), 40)},
      {p + "workerName", clip(jText(c, "workerName"), 40)},
      fI(p + "updated", jInt(c, "updated")),
  };
  if (!full) return out;
  for (const char* k : {"canDone", "canConfirm", "canCancel", "canQuit", "canDispute", "canSay"}) out.push_back(fB(k, jBool(c, k)));
  // Without a dispute object these three fields are absent, not empty.
  if (const json* d = jObj(c, "dispute")) {
    out.push_back({"disputeBy", jText(*d, "by")});
    out.push_back({"posterSays", clip(jText(*d, "posterSays"), 400)});
    out.push_back({"workerSays", clip(jText(*d, "workerSays"), 400)});
  }
  return out;
}

// A null pointer gives availOk=false alone: availWhy and availServer are then missing from the
// reply.
std::vector<Field> availFields(const json* a) {
  if (!a) return {fB("availOk", false)};
  return {fB("availOk", jBool(*a, "ok")), {"availWhy", clip(jText(*a, "why"), 160)}, {"availServer", clip(jText(*a, "server"), 60)}};
}

// A signed decimal number held inside 64 bits; a text that is not one counts 0.
int64_t saturatedInt(std::string_view s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  // A sign alone, like an empty text, ends here as 0.
  if (i == s.size()) return 0;
  int64_t v = 0;
  bool over = false;
  for (; i < s.size(); ++i) {
    // The scan goes on after an overflow, so that twenty nines followed by a letter still count 0
    // and not the maximum.
    if (s[i] < '0' || s[i] > '9') return 0;
    int d = s[i] - '0';
    // Tested before multiplying, as signed overflow is undefined. With v = 922337203685477580 a
    // next digit 7 still fits and gives the maximum, while 8 lowers the bound to
    // 922337203685477579 and sets over.
    if (!over && (v > (std::numeric_limits<int64_t>::max() - d) / 10)) over = true;
    if (!over) v = v * 10 + d;
  }
  if (over) return neg ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return neg ? -v : v;
}
}  // namespace
}  // namespace commerce

void handlePindrelPaid(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  using namespace commerce;
  if (settings.ClientGame == "beamng" || req.get("game") == "beamng") throw Error("paid jobs are for Farming Simulator");
  std::string as = req.get("as");
  if (as.empty()) as = "host";
  std::string act = req.get("act");
  // A missing name counts as the host, so these acts are refused just for requests that name
  // someone else, before the identity is built or the Hub is called.
  if ((act == "ops" || act == "bind" || act == "report") && as != "host") throw Error("only the server's own game does that");
  shell::Config acting = hub::identCfg(as, req.get("asName"), req.get("asFarm"), settings);
  json a;
  if (act == "status") {
    hub::hubDo(acting, "GET", "/api/pindrel/paid", hub::NoBody{}, &a);
    appendFields(reply, availFields(jObj(a, "avail")));
    size_t n = 0;
    for (const auto& c : jList(a, "jobs")) {
      if (n >= kPaidJobs) break;
      appendFields(reply, paidFields("j" + std::to_string(n++) + "_", false, c));
    }
    reply.Fields.push_back(fI("n", int64_t(n)));
    reply.Fields.push_back(fI("held", jInt(a, "held")));
  } else if (act == "view") {
    std::string id = req.get("id");
    // The hex test comes first because the id is joined to the query without escaping.
    if (!isPostingID(id)) throw Error("bad posting");
    hub::hubDo(acting, "GET", "/api/pindrel?id=" + id, hub::NoBody{}, &a);
    const json* post = jObj(a, "post");
    // The conditional makes a copy of the posting, or an empty object when there is none. The
    // reference keeps it alive to the end of the branch, which paid and avail need, as they point
    // into it.
    const json& p = post ? *post : json::object();
    const json* paid = jObj(p, "paid");
    reply.Fields.push_back(fB("has", paid != nullptr));
    reply.Fields.push_back(fB("paidJob", jBool(p, "paidJob")));
    if (paid) appendFields(reply, paidFields("", true, *paid));
    const json* avail = jObj(p, "paidAvail");
    // canPick says that paidAvail came with the posting, whatever it holds: with its ok false the
    // reply has canPick=true and availOk=false.
    reply.Fields.push_back(fB("canPick", avail != nullptr));
    appendFields(reply, availFields(avail));
    size_t n = 0;
    for (const auto& t : jList(p, "takers")) {
      if (n >= kPaidTakers) break;
      std::string pre = "t" + std::to_string(n++) + "_";
      reply.add(pre + "id", jText(t, "id"));
      reply.Fields.push_back(fB(pre + "same", jBool(t, "sameServer")));
    }
    reply.Fields.push_back(fI("tn", int64_t(n)));
  } else if (act == "pick" || act == "done" || act == "confirm" || act == "cancel" || act == "quit" || act == "dispute" ||
             act == "say") {
    std::string id = req.get("id");
    if (!isPostingID(id)) throw Error("bad posting");
    json body = {{"action", act}};
    // All five keys go out for each of these acts, as texts; amount is not parsed here.
    for (const char* k : {"id", "who", "amount", "task", "text"}) body[k] = req.get(k);
    hub::hubDo(acting, "POST", "/api/pindrel/paid", body, &a);
    const json* paid = jObj(a, "paid");
    reply.Fields.push_back(fB("has", paid != nullptr));
    if (paid) appendFields(reply, paidFields("", true, *paid));
  } else if (act == "ticket") {
    hub::hubDo(acting, "POST", "/api/pindrel/paid", json{{"action", "ticket"}}, &a);
    reply.add("ticket", jText(a, "ticket"));
    reply.add("server", clip(jText(a, "server"), 60));
  } else if (act == "bind") {
    std::string ticket = req.get("ticket");
    int64_t farm = 0;
    // A farm that can't be read becomes 0 and so fails the 1 to 255 test below, with the same
    // error as a bad ticket.
    if (!parseInt(req.get("farm"), farm)) farm = 0;
    if (!isHex(ticket, 16, 64) || farm < 1 || farm > 255) throw Error("bad ticket");
    // An odd amount is not refused: -5 and abc become 0, and a number too long for 64 bits becomes
    // the largest one.
    int64_t money = std::max<int64_t>(saturatedInt(req.get("money")), 0);
    // manager holds only for the exact text true, while on holds unless the text is false; leaving
    // both out means manager off and on set.
    json body = {{"action", "bind"},
                 {"ticket", ticket},
                 {"farm", farm},
                 {"manager", req.get("manager") == "true"},
                 {"money", money},
                 {"on", req.get("on") != "false"}};
    hub::hubDo(acting, "POST", "/api/pindrel/paid", body, &a);
    reply.add("name", clip(jText(a, "name"), 40));
  } else if (act == "ops") {
    hub::hubDo(acting, "POST", "/api/pindrel/paid", json{{"action", "ops"}, {"on", req.get("on") != "false"}}, &a);
    size_t n = 0;
    for (const auto& m : jList(a, "ops")) {
      if (n >= kPaidMoves) break;
      std::string cid = jText(m, "cid"), op = jText(m, "op");
      int64_t amount = jInt(m, "amount");
      // Skipped entries use up no number: if the second of three moves has amount 0, the others go
      // out as o0_ and o1_ with n = 2. The cap of 50 likewise counts accepted moves only.
      if (!isContractID(cid) || !isMoveKind(op) || amount < 1) continue;
      std::string p = "o" + std::to_string(n++) + "_";
      reply.add(p + "cid", cid);
      reply.add(p + "op", op);
      reply.Fields.push_back(fI(p + "amount", amount));
      reply.Fields.push_back(fI(p + "from", jInt(m, "from")));
      reply.Fields.push_back(fI(p + "to", jInt(m, "to")));
      reply.add(p + "title", clip(jText(m, "title"), 60));
      reply.add(p + "poster", clip(jText(m, "poster"), 40));
      reply.add(p + "worker", clip(jText(m, "worker"), 40));
    }
    reply.Fields.push_back(fI("n", int64_t(n)));
  } else if (act == "report") {
    std::string cid = req.get("cid"), op = req.get("op");
    if (!isContractID(cid) || !isMoveKind(op)) throw Error("bad report");
    // ok needs the exact text true, so a report without it reaches the Hub as ok=false.
    json body = {{"action", "report"}, {"cid", cid}, {"op", op}, {"ok", req.get("ok") == "true"}, {"why", clip(req.get("why"), 40)}};
    hub::hubDo(acting, "POST", "/api/pindrel/paid", body, &a);
    reply.add("state", jText(a, "state"));
    reply.Fields.push_back(fB("stale", jBool(a, "stale")));
  } else {
    throw Error("unknown request");
  }
}
}  // namespace ov::phone
