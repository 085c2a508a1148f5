// A multipart/form-data body read piece by piece, as it arrives: part heads are
// handed out whole, part contents in slices, so that a large upload never has to sit
// in memory at once.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
namespace ov::http {

// A multipart/form-data body to send: the text fields in order, then the files, under a
// fresh random boundary. Returns the body and its Content-Type.
struct FormFile {
  std::string name, fileName, data;
  std::string contentType = "application/octet-stream";
};
std::pair<std::string, std::string> formBody(const std::vector<std::pair<std::string, std::string>>& fields,
                                             const std::vector<FormFile>& files);

// The boundary named by a Content-Type; "" with *err set when the type is not
// multipart/form-data or names no usable boundary.
std::string formBoundary(std::string_view contentType, std::string* err);

struct FormPart {
  std::string disposition;  // "form-data" for a form's fields, lower-cased
  std::string name;         // the form field's name
  std::string fileName;     // as the sender wrote it (may hold a path)
  std::string contentType;  // "" when the part states none
  bool hasFileName = false;
};

class MultipartReader {
 public:
  // Each callback returns false to stop reading (the reader then refuses more bytes).
  struct Sink {
    std::function<bool(const FormPart&)> begin;    // a part's head was read
    std::function<bool(std::string_view)> data;    // the next bytes of that part
    std::function<bool()> end;                     // that part is complete
  };
  MultipartReader(std::string boundary, Sink sink);
  // False once reading stopped: the closing boundary was read, a callback said stop,
  // or the body is malformed (error() then says why).
  bool feed(std::string_view bytes);
  // The closing boundary was read.
  bool finished() const { return state_ == State::Done; }
  // A part was begun and not completed (the body ended or broke inside it).
  bool inPart() const { return state_ == State::Data; }
  const std::string& error() const { return error_; }

 private:
  enum class State { Preamble, Delim, Head, Data, Done, Stopped };
  bool fail(std::string msg);
  bool step();
  bool parseHead(std::string_view head);
  std::string delim_;  // "\r\n--" + boundary
  Sink sink_;
  State state_ = State::Preamble;
  std::string buf_;
  size_t preambleSeen_ = 0;
  std::string error_;
};
}  // namespace ov::http
