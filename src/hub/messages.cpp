// Chat messages and the Hub's side of one-to-one calls. Edits and unsends of the
// player's own messages go into the run's message cache at once, so the phone
// shows them before the next sync.
#include <mutex>
#include "base/error.h"
#include "base/text.h"
#include "hub/kind_fields.h"
#include "hub/message_cache.h"
#include "hub/social_records.h"
namespace ov::hub {
namespace {
constexpr size_t kMaxForward = 5;
constexpr const char* kUnsentText = "Unsent a message";

void msgEdit(HubCall& c) {
  json r = hubPost(c, "/api/messages/edit", {{"id", c.req.get("id")}, {"text", c.req.get("text")}});
  HubMessage m = hubMessageFrom(r);
  if (!m.id.empty()) {
    std::scoped_lock l(c.run.mu);
    if (c.run.msgs.is_object() && c.run.msgs.contains(m.id)) cacheMessage(c.run, m);
  }
  c.reply.add("text", m.text);
}

void msgUnsend(HubCall& c) {
  const std::string id = c.req.get("id");
  json r = hubPost(c, "/api/messages/unsend", {{"id", id}});
  (void)hubMessageFrom(r);  // decoded so a broken answer fails the request, not used
  std::scoped_lock l(c.run.mu);
  if (!c.run.msgs.is_object() || !c.run.msgs.contains(id)) return;
  HubMessage m;
  try {
    m = hubMessageFrom(c.run.msgs[id]);
  } catch (const BadReply&) {
    return;  // an entry that does not read as a message is left for the sync
  }
  m.unsent = true;
  m.text = kUnsentText;
  m.img.clear();
  m.voice.clear();
  m.dur = 0;
  c.run.msgs[id] = hubMessageValue(m);
}

void msgForward(HubCall& c) {
  std::vector<std::string> to = fieldAll(c.req, "to");
  if (to.empty() || to.size() > kMaxForward) throw Error("pick 1 to 5 chats");
  hubSend(c, "/api/messages/forward", {{"id", c.req.get("id")}, {"to", to}});
}
}  // namespace

void handleMessages(HubCall& c) {
  const std::string& k = c.req.Kind;
  const bridge::Request& q = c.req;
  if (k == "msgSend") return hubSend(c, "/api/messages", {{"to", q.get("to")}, {"text", q.get("text")}, {"reply", q.get("reply")}});
  if (k == "msgEdit") return msgEdit(c);
  if (k == "msgUnsend") return msgUnsend(c);
  if (k == "msgForward") return msgForward(c);
  if (k == "msgEmoji") {
    json r = hubPost(c, "/api/messages/emoji", {{"with", q.get("with")}, {"emoji", q.get("emoji")}});
    return c.reply.add("emoji", ciText(r, "emoji"));
  }
  if (k == "callStart") {
    json r = hubPost(c, "/api/calls/start", {{"to", q.get("to")}});
    return c.reply.add("id", ciText(r, "id"));
  }
  if (k == "callAnswer") return hubSend(c, "/api/calls/answer", {{"id", q.get("id")}, {"accept", fieldFlag(q, "accept")}});
  if (k == "callEnd") return hubSend(c, "/api/calls/end", {{"id", q.get("id")}});
  throw Error("unknown request " + goQuote(k));
}
}  // namespace ov::hub
