// The Hub's sync reply and the social records in it: any reply ends either in a
// BadReply with the run untouched, or in a social document that is well-formed XML,
// the same bytes for the same reply, and a second merge of the same reply changes
// no cached message. Every message the decoder takes writes back to the same record.
// The reply read straight from its bytes refuses whatever the parsed reply refuses,
// and what it takes gives the same document.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "base/error.h"
#include "base/json.h"
#include "base/xml.h"
#include "fuzz_check.h"
#include "hub/identity.h"
#include "hub/social_records.h"
#include "hub/social_sync.h"

namespace {
using namespace ov;
using namespace ov::hub;
using fuzz::check;
using fuzz::checkEq;

const auto kNow = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000000));

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool feeds = data[0] & 1, boards = data[0] & 2;
  const std::string_view bytes = fuzz::asText(data + 1, size - 1);
  std::optional<SyncReply> fromBytes;
  try {
    fromBytes = decodeSyncReply(bytes, feeds, boards);
  } catch (const Error&) {
  }
  json reply = parseJSON(bytes);
  if (reply.is_discarded()) {
    check(!fromBytes, "bytes that are no JSON are refused");
    return 0;
  }

  // Messages: what decodes writes back to the same record.
  if (reply.is_object())
    for (const char* key : {"messages", "changed"}) {
      auto it = reply.find(key);
      if (it == reply.end() || !it->is_array()) continue;
      for (const auto& m : *it) {
        HubMessage msg;
        try {
          msg = hubMessageFrom(m);
        } catch (const Error&) {
          continue;
        }
        const auto text = hubMessageJSON(msg).dump();
        HubMessage again;
        try {
          again = hubMessageFrom(json::parse(text));
        } catch (const Error& e) {
          fuzz::fail("written message does not read", e.what(), text);
        }
        if (!(again == msg)) fuzz::fail("written message reads back different", hubMessageJSON(again).dump(), text);
      }
    }

  Picker pk;  // pictures off: nothing is fetched
  pk.c.HubID = "p1";
  IdRun run;
  run.key = "guest1";
  bool changed = false;
  XmlElem doc;
  try {
    doc = syncDocument(reply, run, feeds, boards, pk, kNow, changed);
  } catch (const Error&) {
    check(run.msgs.empty() && run.lastMsg == 0 && !run.feeds && !run.boards, "a refused reply leaves the run");
    // Of a key given twice the parsed reply keeps the last value only, so the bytes
    // may be refused for an earlier one; the other way round never.
    check(!fromBytes, "a reply refused when parsed is refused from its bytes");
    return 0;
  }
  const std::string text = xmlDocument(doc);
  if (fromBytes) {
    IdRun again;
    again.key = "guest1";
    bool changed3 = false;
    checkEq(xmlDocument(syncDocument(*fromBytes, again, feeds, boards, pk, kNow, changed3)), text,
            "the reply read from its bytes gives the parsed reply's document");
  }
  pugi::xml_document d;
  if (!d.load_buffer(text.data(), text.size())) fuzz::fail("social document is not XML", text);

  IdRun fresh;
  fresh.key = "guest1";
  bool changed2 = false;
  checkEq(xmlDocument(syncDocument(reply, fresh, feeds, boards, pk, kNow, changed2)), text,
          "the same reply gives the same document");
  const std::string cached = run.msgs.dump();
  syncDocument(reply, run, feeds, boards, pk, kNow, changed2);
  checkEq(run.msgs.dump(), cached, "a second merge of the same reply");
  return 0;
}
