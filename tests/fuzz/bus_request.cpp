// Bus request files: whatever the mod writes, a parsed request written back as XML
// (as a request, and as the reply that echoes its fields) reads back to the same
// texts, up to the characters XML cannot carry, which the writer makes U+FFFD.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "base/error.h"
#include "base/text.h"
#include "base/xml.h"
#include "bridge/bus.h"
#include "fuzz_check.h"

namespace {
using namespace ov;
using fuzz::asWritten;
using fuzz::checkEq;


XmlElem requestXml(const bridge::Request& q) {
  XmlElem req("req");
  req.attr("id", q.ID).attr("kind", q.Kind);
  for (const auto& f : q.Fields) {
    XmlElem e("f");
    e.attr("name", f.name);
    e.text = f.value;
    req.children.push_back(std::move(e));
  }
  return req;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bridge::Request q;
  try {
    q = bridge::parseRequest(fuzz::asText(data, size));
  } catch (const Error&) {
    return 0;  // not a request: the bus deletes it
  }

  // Written as a request and read again: the same id, kind and fields.
  const std::string doc = xmlDocument(requestXml(q));
  bridge::Request back;
  try {
    back = bridge::parseRequest(doc);
  } catch (const Error& e) {
    fuzz::fail("written request does not parse", e.what(), doc);
  }
  checkEq(back.ID, asWritten(q.ID), "request id");
  checkEq(back.Kind, asWritten(q.Kind), "request kind");
  checkEq(std::to_string(back.Fields.size()), std::to_string(q.Fields.size()), "field count");
  for (size_t i = 0; i < q.Fields.size(); ++i) {
    checkEq(back.Fields[i].name, asWritten(q.Fields[i].name), "field name");
    checkEq(back.Fields[i].value, asWritten(q.Fields[i].value), "field value");
  }
  // A second round changes nothing.
  checkEq(xmlDocument(requestXml(back)), doc, "request written twice");

  // The reply that echoes the request is well-formed and carries the same texts.
  bridge::Response r;
  r.ID = q.ID;
  r.Kind = q.Kind;
  r.OK = q.Fields.empty();
  if (!r.OK) r.Error = q.Fields[0].value;
  r.Fields.reserve(q.Fields.size());
  for (const auto& f : q.Fields) r.add(f.name, f.value);
  const std::string reply = xmlDocument(r.toXml());
  pugi::xml_document rd;
  if (!rd.load_buffer(reply.data(), reply.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8))
    fuzz::fail("reply does not parse", reply);
  auto res = rd.document_element();
  checkEq(res.name(), "res", "reply root");
  checkEq(res.attribute("id").value(), asWritten(r.ID), "reply id");
  checkEq(res.attribute("kind").value(), asWritten(r.Kind), "reply kind");
  checkEq(res.attribute("ok").value(), r.OK ? "true" : "false", "reply ok");
  checkEq(res.attribute("error").value(), asWritten(r.Error), "reply error");
  size_t i = 0;
  for (auto f : res.children("f")) {
    if (i >= r.Fields.size()) fuzz::fail("reply has more fields", reply);
    checkEq(f.attribute("name").value(), asWritten(r.Fields[i].name), "reply field name");
    checkEq(f.text().get(), asWritten(r.Fields[i].value), "reply field value");
    ++i;
  }
  checkEq(std::to_string(i), std::to_string(r.Fields.size()), "reply field count");
  return 0;
}
