/*
 * Writes multipart/form-data bodies and reads them back piece by piece. For reading, formBoundary
 * takes the boundary from the Content-Type, and a MultipartReader built with it is fed the body in
 * slices of any size. feed appends to buf_ and runs step until it needs more bytes, moving from
 * Preamble through Delim, Head and Data, then back to Delim for the next part or on to Done. The
 * sink gets begin, any number of data calls, then end for a part, and can stop the reading by
 * returning false.
 */
#include "base/multipart.h"

#include <algorithm>
#include <vector>

#include "base/crypto.h"

namespace ov::http {
std::pair<std::string, std::string> formBody(const std::vector<std::pair<std::string, std::string>>& fields,
                                             const std::vector<FormFile>& files) {
  // 30 random bytes make 60 hex digits, within the 70 a boundary may have. The contents are not
  // searched for it; its randomness is what keeps it from occurring in them.
  const std::string boundary = hexLower(randomBytes(30));
  std::string b;
  for (const auto& [name, value] : fields) {
    b += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    b += value + "\r\n";
  }
  for (const auto& f : files) {
    b += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + f.name + "\"; filename=\"" + f.fileName +
         "\"\r\nContent-Type: " + f.contentType + "\r\n\r\n";
    b += f.data + "\r\n";
  }
  b += "--" + boundary + "--\r\n";
  return {b, "multipart/form-data; boundary=" + boundary};
}
namespace {
constexpr size_t kMaxBoundary = 70;      // the longest boundary the format allows
constexpr size_t kMaxPreamble = 64 * 1024;
constexpr size_t kMaxHead = 16 * 1024;
constexpr size_t kMaxPadding = 256;  // blanks allowed after a boundary, before its line end

// Also takes a trailing '\r', so lines cut at '\n' lose the rest of their CRLF here.
std::string_view trimSp(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char((c >= 'A' && c <= 'Z') ? c + 32 : c);
  return out;
}

// Parameters after the first ';' of a header value: key=token or key="quoted \" text".
// Keys are lower-cased; a later duplicate does not replace the first.
std::vector<std::pair<std::string, std::string>> headerParams(std::string_view v, std::string* kind) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t semi = v.find(';');
  *kind = lower(trimSp(v.substr(0, semi)));
  size_t i = semi == std::string_view::npos ? v.size() : semi + 1;
  while (i < v.size()) {
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == ';')) i++;
    size_t eq = i;
    while (eq < v.size() && v[eq] != '=' && v[eq] != ';') eq++;
    std::string key = lower(trimSp(v.substr(i, eq - i)));
    // A word without '=' yields no parameter; scanning resumes at its ';'.
    if (eq >= v.size() || v[eq] == ';') {
      i = eq;
      continue;
    }
    i = eq + 1;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) i++;
    std::string val;
    if (i < v.size() && v[i] == '"') {
      for (i++; i < v.size() && v[i] != '"'; i++) {
        // Only a special character is escaped: a browser's C:\Users\x.ogg keeps its backslashes.
        if (v[i] == '\\' && i + 1 < v.size() && std::string_view("()<>@,;:\\\"/[]?=").find(v[i + 1]) != std::string_view::npos)
          i++;
        val += v[i];
      }
      i++;  // the closing quote
    } else {
      size_t end = v.find(';', i);
      if (end == std::string_view::npos) end = v.size();
      val = std::string(trimSp(v.substr(i, end - i)));
      i = end;
    }
    if (!key.empty() && std::none_of(out.begin(), out.end(), [&](const auto& kv) { return kv.first == key; }))
      out.emplace_back(std::move(key), std::move(val));
  }
  return out;
}
}  // namespace

std::string formBoundary(std::string_view contentType, std::string* err) {
  std::string kind;
  auto params = headerParams(contentType, &kind);
  if (kind != "multipart/form-data") {
    *err = "request Content-Type isn't multipart/form-data";
    return "";
  }
  for (auto& [k, v] : params)
    if (k == "boundary") {
      // An empty, overlong or line-breaking boundary ends the search and gets the same error as a
      // missing one.
      if (v.empty() || v.size() > kMaxBoundary || v.find_first_of("\r\n") != std::string::npos) break;
      return v;
    }
  *err = "no multipart boundary param in Content-Type";
  return "";
}

// The delimiter includes the line end before the boundary, so that line end is never handed out as
// content. Boundary X gives the five bytes CR LF - - X, the size used in the examples below.
MultipartReader::MultipartReader(std::string boundary, Sink sink)
    : delim_("\r\n--" + std::move(boundary)), sink_(std::move(sink)) {}

// Called with an empty text when the sink refused, so error_ holds words only for a malformed
// body.
bool MultipartReader::fail(std::string msg) {
  error_ = std::move(msg);
  state_ = State::Stopped;
  return false;
}

// False means that no more bytes are wanted, whether the form closed or the reading stopped;
// state_ tells which. A body that breaks off inside a part leaves the answer at true and that part
// without its end().
bool MultipartReader::feed(std::string_view bytes) {
  if (state_ == State::Done || state_ == State::Stopped) return false;
  buf_.append(bytes);
  while (step()) {
  }
  return state_ != State::Done && state_ != State::Stopped;
}

// One move of the state machine over the buffer; false when it needs more bytes or stopped.
bool MultipartReader::step() {
  switch (state_) {
    case State::Preamble: {
      // The first boundary may open the body without a line end before it.
      const std::string_view open = std::string_view(delim_).substr(2);
      if (preambleSeen_ == 0 && buf_.size() >= open.size() && buf_.compare(0, open.size(), open) == 0) {
        buf_.erase(0, open.size());
        state_ = State::Delim;
        return true;
      }
      // Too short to decide, but still a possible opening: wait without touching preambleSeen_,
      // which must be 0 for the test above to run again.
      if (preambleSeen_ == 0 && buf_.size() < open.size() && open.starts_with(buf_)) return false;
      size_t at = buf_.find(delim_);
      if (at != std::string::npos) {
        buf_.erase(0, at + delim_.size());
        state_ = State::Delim;
        return true;
      }
      size_t drop = buf_.size() > delim_.size() ? buf_.size() - delim_.size() : 0;
      // Counts at least 1 even when nothing is dropped, so the start of a later buffer is not
      // taken for the start of the body. The tail kept lets a delimiter split between two feeds be
      // found: of 100 bytes, 95 go and 5 stay.
      preambleSeen_ += std::max<size_t>(drop, 1);
      buf_.erase(0, drop);
      if (preambleSeen_ > kMaxPreamble) return fail("multipart: no boundary in the first 64 KiB");
      return false;
    }
    case State::Delim: {
      // After a boundary: "--" closes the form; else blanks and the line end.
      if (buf_.size() < 2) return false;
      if (buf_.compare(0, 2, "--") == 0) {
        state_ = State::Done;
        return false;
      }
      size_t q = 0;
      while (q < buf_.size() && (buf_[q] == ' ' || buf_[q] == '\t')) q++;
      if (q > kMaxPadding) return fail("multipart: bad boundary line");
      // A '\r' at the very end may still get its '\n'. Waiting here also makes the read of buf_[q
      // + 1] below stay inside the buffer.
      if (q == buf_.size() || (buf_[q] == '\r' && q + 1 == buf_.size())) return false;
      // Two blanks and CRLF give q = 2 and eol = 4; a bare '\n' is accepted too. 0 stands for no
      // line end, as a real one is at least 1.
      size_t eol = buf_[q] == '\n' ? q + 1 : (buf_[q] == '\r' && buf_[q + 1] == '\n') ? q + 2 : 0;
      if (eol == 0) return fail("multipart: bad boundary line");
      buf_.erase(0, eol);
      state_ = State::Head;
      return true;
    }
    case State::Head: {
      size_t len = std::string::npos, used = 0;
      // A line end right at the start means a part without any header lines.
      if (buf_.starts_with("\r\n")) len = 0, used = 2;
      else if (buf_.starts_with("\n")) len = 0, used = 1;
      else {
        // Whichever blank line ends first (so that any slicing of the body finds the same).
        const size_t a = buf_.find("\r\n\r\n"), b = buf_.find("\n\n");
        if (a != std::string::npos && (b == std::string::npos || a + 4 <= b + 2)) len = a, used = a + 4;
        else if (b != std::string::npos) len = b, used = b + 2;
      }
      if (len == std::string::npos ? buf_.size() > kMaxHead : len > kMaxHead)
        return fail("multipart: part head too large");
      if (len == std::string::npos) return false;
      std::string head = buf_.substr(0, len);
      buf_.erase(0, used);
      return parseHead(head);
    }
    case State::Data: {
      size_t at = buf_.find(delim_);
      if (at == std::string::npos) {
        // Everything but a tail that could begin the boundary is content.
        size_t keep = std::min(buf_.size(), delim_.size() - 1);
        size_t give = buf_.size() - keep;
        if (give > 0) {
          if (!sink_.data(std::string_view(buf_).substr(0, give))) return fail("");
          buf_.erase(0, give);
        }
        return false;
      }
      if (at > 0) {
        if (!sink_.data(std::string_view(buf_).substr(0, at))) return fail("");
        buf_.erase(0, at);
      }
      // The buffer starts with the boundary: is its line a real one?
      size_t p = delim_.size();
      // Returning here and below leaves the state at Data and the delimiter at the front, so the
      // next feed finds it at 0 and judges its line again with more bytes.
      if (buf_.size() < p + 2) return false;
      bool real = buf_.compare(p, 2, "--") == 0;
      if (!real) {
        size_t q = p;
        while (q < buf_.size() && q - p <= kMaxPadding && (buf_[q] == ' ' || buf_[q] == '\t')) q++;
        if (q - p <= kMaxPadding) {
          if (q == buf_.size() || (buf_[q] == '\r' && q + 1 == buf_.size())) return false;
          real = buf_[q] == '\n' || (buf_[q] == '\r' && buf_[q + 1] == '\n');
        }
      }
      if (!real) {  // the boundary's text inside the content, not followed by a line end
        // Handing on a single byte moves the search past this spot; the rest of the false boundary
        // then goes out as ordinary content.
        if (!sink_.data(std::string_view(buf_).substr(0, 1))) return fail("");
        buf_.erase(0, 1);
        return true;
      }
      // Only the delimiter is removed. The Delim state reads what follows, and so decides between
      // another part and the end of the form.
      buf_.erase(0, p);
      state_ = State::Delim;
      if (!sink_.end()) return fail("");
      return true;
    }
    case State::Done:
    case State::Stopped:
      return false;
  }
  return false;
}

bool MultipartReader::parseHead(std::string_view head) {
  FormPart part;
  while (!head.empty()) {
    size_t nl = head.find('\n');
    std::string_view line = head.substr(0, nl);
    head = nl == std::string_view::npos ? std::string_view() : head.substr(nl + 1);
    line = trimSp(line);
    size_t colon = line.find(':');
    // Lines without a colon are skipped, not treated as errors.
    if (colon == std::string_view::npos) continue;
    const std::string name = lower(trimSp(line.substr(0, colon)));
    const std::string_view value = trimSp(line.substr(colon + 1));
    if (name == "content-disposition") {
      for (auto& [k, v] : headerParams(value, &part.disposition)) {
        if (k == "name") part.name = v;
        // The flag tells an empty file name from a field that has none.
        if (k == "filename") part.fileName = v, part.hasFileName = true;
      }
    } else if (name == "content-type") {
      part.contentType = std::string(value);
    }
  }
  // Set before begin() so that a refusal can overwrite it with Stopped. A part with no content
  // gets begin() and end() with no data() between.
  state_ = State::Data;
  if (!sink_.begin(part)) return fail("");
  return true;
}
}  // namespace ov::http
