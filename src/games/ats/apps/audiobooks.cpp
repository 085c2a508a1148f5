/*
 * Turns a phone request into one LibriVox query and its reply into the short records the phone
 * shows. An id asks for one book with its chapters; otherwise a title or author search gives a
 * plain list. Texts are cleaned and clipped on the way, and entries of the wrong shape are skipped
 * or left blank, so one odd entry doesn't cost the whole answer.
 */
#include "games/ats/apps/audiobooks.h"
#include <map>
#include <string>
#include "base/error.h"
#include "base/http.h"
#include "base/text.h"
#include "games/ats/apps/pod_feed.h"
#include "games/ats/apps/web_guard.h"
#include "games/ats/more_kinds.h"
#include "games/ats/phone_req.h"
#include "shell/tables.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// A missing key and a value that isn't a list both give null. The pointer leads into j and lasts
// only as long as j does.
const json* bookList(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_array() ? &*it : nullptr;
}

json bookOf(const json& b, bool whole) {
  std::string authors;
  if (const json* as = bookList(b, "authors"))
    for (const json& a : *as) {
      if (!a.is_object()) continue;
      std::string n = trimSpace(atsText(a, "first_name") + " " + atsText(a, "last_name"));
      authors += (authors.empty() ? "" : ", ") + n;
    }
  // The length stays 0 when the field is missing or isn't a whole number.
  int64_t secs = 0;
  if (auto s = b.find("totaltimesecs"); s != b.end() && s->is_number_integer()) secs = s->get<int64_t>();
  json out = {{"id", atsText(b, "id")},         {"title", clip(cleanText(atsText(b, "title")), 120)},
              {"author", clip(authors, 120)},   {"time", atsText(b, "totaltime")},
              {"secs", secs},                   {"lang", atsText(b, "language")},
              {"page", atsText(b, "url_librivox")}};
  if (!whole) return out;
  out["about"] = clip(cleanText(atsText(b, "description")), 600);
  json sections = json::array();
  if (const json* ss = bookList(b, "sections"))
    for (size_t i = 0; i < ss->size() && i < kBookSections; i++) {
      const json& s = (*ss)[i];
      // A skipped chapter still counts towards kBookSections, since the limit is on entries read.
      if (!s.is_object() || !atsWebURL(atsText(s, "listen_url"))) continue;
      json e = {{"title", clip(cleanText(atsText(s, "title")), 120)},
                {"url", atsText(s, "listen_url")},
                {"secs", atsDurSecs(atsText(s, "playtime"))}};
      if (const json* rs = bookList(s, "readers"); rs && !rs->empty() && (*rs)[0].is_object())
        e["reader"] = clip(atsText((*rs)[0], "display_name"), 60);
      sections.push_back(std::move(e));
    }
  out["sections"] = std::move(sections);
  return out;
}
}  // namespace

json atsXBooks(const std::vector<bridge::Field>& f) {
  std::map<std::string, std::string> params = {{"format", "json"}};
  const std::string id = atsArg(f, "id");
  // An id wins over a search text. The parsed number is only a check; the id goes out as it was
  // typed.
  if (!id.empty()) {
    int64_t n = 0;
    if (!parseInt(id, n)) throw Error("which book?");
    params["id"] = id;
    params["extended"] = "1";
  } else {
    std::string q = trimSpace(atsArg(f, "q"));
    if (q.empty()) throw Error("search for a title or an author");
    q = clip(q, 60);
    // The ^ ties a title search to the start of the title and is added after clipping, so moby is
    // sent as %5Emoby.
    if (atsArg(f, "by") == "author") params["author"] = q;
    else params["title"] = "^" + q;
    params["limit"] = "20";
  }
  std::string url = shell::librivoxBase() + "?";
  for (const auto& [k, v] : params) url += (url.back() == '?' ? "" : "&") + k + "=" + http::queryEscape(v);
  auto [body, err] = atsWebGet(url, kBooksCap);
  if (!err.empty()) {
    // The catalogue's 404 is taken as no match, so the phone gets an empty list and not an error.
    if (err.find("said 404") != std::string::npos) return {{"books", json::array()}};
    throw Error("LibriVox didn't answer - try again later");
  }
  // Parsing doesn't throw here: a body that isn't JSON fails the object check and ends as an empty
  // list.
  json j = json::parse(body, nullptr, false);
  const json* books = j.is_object() ? bookList(j, "books") : nullptr;
  if (!books) return {{"books", json::array()}};
  json out = json::array();
  for (const json& b : *books)
    if (b.is_object()) out.push_back(bookOf(b, !id.empty()));
  return {{"books", out}, {"source", "LibriVox (public domain)"}};
}
}  // namespace ov::ats
