#include "phone/mail.h"
#include <ctime>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/text.h"
#include "hub/kind_fields.h"
#include "hub/social_records.h"
#include "phone/chat_kinds.h"
#include "phone/hub_handlers.h"
namespace ov::phone {
using nlohmann::json;
using hub::ciFind;
using hub::ciText;
using hub::ciTruth;
namespace {
[[noreturn]] void badMail(std::string_view key, const char* what) {
  throw hub::BadReply("bad reply from the server: \"" + std::string(key) + "\" is not " + what);
}

int64_t mailInt(const json& o, std::string_view key) {
  const json* v = ciFind(o, key);
  if (!v || v->is_null()) return 0;
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
  if (v->is_number_unsigned() && v->get<uint64_t>() <= uint64_t(INT64_MAX)) return int64_t(v->get<uint64_t>());
  badMail(key, "a whole number");
}

const json& mailList(const json& o, std::string_view key) {
  static const json empty = json::array();
  const json* v = ciFind(o, key);
  if (!v || v->is_null()) return empty;
  if (!v->is_array()) badMail(key, "a list");
  return *v;
}

// A list of texts joined with sep, each through esc when given.
std::string joinTexts(const json& o, std::string_view key, std::string_view sep, bool escape) {
  std::string out;
  bool first = true;
  for (const auto& t : mailList(o, key)) {
    if (!t.is_string()) badMail(key, "a list of texts");
    if (!first) out += sep;
    first = false;
    out += escape ? mailEsc(t.get_ref<const std::string&>()) : t.get_ref<const std::string&>();
  }
  return out;
}

const json& mailRec(const json& v, std::string_view what) {
  static const json empty = json::object();
  if (v.is_null()) return empty;
  if (!v.is_object()) badMail(what, "a list of objects");
  return v;
}

void packOne(std::string& out, const json& v) {
  const json& m = mailRec(v, "mails");
  auto field = [&](std::string_view text) {
    out += mailEsc(text);
    out += '|';
  };
  auto flag = [&](std::string_view key) { out += ciTruth(m, key) ? "1|" : "0|"; };
  field(ciText(m, "id"));
  field(ciText(m, "box"));
  field(ciText(m, "fromAddr"));
  field(ciText(m, "fromName"));
  field(joinTexts(m, "to", ",", false));
  field(ciText(m, "subject"));
  field(ciText(m, "body"));
  field(mailTime(mailInt(m, "time")));
  flag("read");
  flag("star");
  flag("spam");
  field(ciText(m, "kind"));
  field(ciText(m, "replyTo"));
  const json* job = ciFind(m, "job");
  if (job && !job->is_null() && !job->is_object()) badMail("job", "an object");
  const json& j = job && job->is_object() ? *job : mailRec(nullptr, "job");
  field(ciText(j, "title"));
  field(ciText(j, "field"));
  field(ciText(j, "pay"));
  out += mailEsc(ciText(j, "deadline"));
}

}  // namespace

std::string mailEsc(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    const size_t n = decodeUTF8(s, i, cp);
    if (cp == kBadRune) {
      out += "\xEF\xBF\xBD";
    } else if (cp == '\t' || cp == '\n' || cp == '\r' || cp == '%' || cp == '^' || cp == '|') {
      out += '%';
      out += hex[cp >> 4];
      out += hex[cp & 15];
    } else if (cp >= 32) {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string mailTime(int64_t ms) {
  int64_t secs = ms / 1000;
  if (ms % 1000 < 0) --secs;  // round toward the past
  const time_t t = time_t(secs);
  struct tm lt {};
  if (!localtime_r(&t, &lt)) return "";
  char buf[64];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
           lt.tm_min);
  return buf;
}

std::string mailPack(const json& mails) {
  if (!mails.is_array()) badMail("mails", "a list");
  std::string out;
  out.reserve(mails.size() * 256);
  bool first = true;
  for (const auto& m : mails) {
    if (!first) out += '^';
    first = false;
    packOne(out, m);
  }
  return out;
}

bool handleMail(Response& reply, const Config& c, const Request& req) {
  const std::string& k = req.Kind;
  if (k == "mailAct") {
    phoneHub(c, "POST", "/api/mail/act", {{"ids", commaList(req.get("ids"))}, {"action", req.get("action")}});
  } else if (k == "mailSend") {
    json body = {{"to", req.get("to")}, {"subject", req.get("subject")}, {"body", req.get("body")},
                 {"kind", req.get("kind")}, {"replyTo", req.get("replyTo")}};
    if (req.get("kind") == "job")
      body["job"] = {{"title", req.get("jobTitle")}, {"field", req.get("jobField")}, {"pay", req.get("jobPay")},
                     {"deadline", req.get("jobDeadline")}};
    json r = phoneHub(c, "POST", "/api/mail/send", body);
    const std::string id = ciText(r, "id"), from = ciText(r, "from");
    const std::string sent = joinTexts(r, "sent", ",", false), failed = joinTexts(r, "failed", ",", false);
    reply.add("id", id);
    reply.add("from", from);
    reply.add("sent", sent);
    reply.add("failed", failed);
  } else if (k == "mailSync") {
    json r = phoneHub(c, "GET", "/api/mail?since=" + hub::qv(req.get("since")));
    const std::string address = ciText(r, "address"), name = ciText(r, "name");
    const int64_t rev = mailInt(r, "rev");
    const bool more = ciTruth(r, "more");
    const std::string data = mailPack(mailList(r, "mails"));
    const std::string gone = joinTexts(r, "gone", ",", true);
    reply.add("address", address);
    reply.add("name", name);
    reply.add("rev", rev);
    reply.add("more", more ? "1" : "0");
    reply.add("data", data);
    reply.add("gone", gone);
  } else if (k == "mailLookup") {
    json r = phoneHub(c, "GET", "/api/mail/lookup?q=" + hub::qv(req.get("q")));
    std::string data;
    bool first = true;
    for (const auto& v : mailList(r, "addresses")) {
      const json& a = mailRec(v, "addresses");
      if (!first) data += '^';
      first = false;
      data += mailEsc(ciText(a, "address")) + "|" + mailEsc(ciText(a, "name")) + "|" + mailEsc(ciText(a, "farm"));
    }
    reply.add("data", data);
  } else {
    return false;
  }
  return true;
}
}  // namespace ov::phone
