// The JSON library's heavy templates (the document types, their parser, lexer,
// serializer and read-only iterators) are compiled once, in json_templates.cpp, instead
// of in every unit that parses or prints JSON: these declarations tell the other units
// the code exists elsewhere. Under the sanitizers that code was about a quarter of all
// the machine code the build produced. Small members are still inlined where they are
// used; only the out-of-line copies are left to the one unit.
#pragma once
#include <string>
#include <nlohmann/json.hpp>

#define OV_JSON_TEMPLATES(WHAT)                                                                        \
  WHAT class nlohmann::basic_json<>;                                                                   \
  WHAT class nlohmann::basic_json<nlohmann::ordered_map>;                                              \
  WHAT class nlohmann::detail::serializer<nlohmann::json>;                                             \
  WHAT class nlohmann::detail::serializer<nlohmann::ordered_json>;                                     \
  WHAT class nlohmann::detail::iter_impl<const nlohmann::json>;                                        \
  WHAT class nlohmann::detail::iter_impl<const nlohmann::ordered_json>;                                \
  WHAT class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;                                    \
  WHAT class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;                           \
  WHAT class nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;                            \
  WHAT class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::ordered_json>;                   \
  OV_JSON_READER(WHAT, nlohmann::json, ov_json_detail::StringInput)                                    \
  OV_JSON_READER(WHAT, nlohmann::json, ov_json_detail::BytesInput)                                     \
  OV_JSON_READER(WHAT, nlohmann::ordered_json, ov_json_detail::StringInput)                            \
  OV_JSON_READER(WHAT, nlohmann::ordered_json, ov_json_detail::BytesInput)

// The parser and lexer of one document type over one kind of input, with the two
// document builders the parser is run with (plain, and with a callback).
#define OV_JSON_READER(WHAT, J, IN)                                                                    \
  WHAT class nlohmann::detail::lexer<J, IN>;                                                           \
  WHAT class nlohmann::detail::parser<J, IN>;                                                          \
  WHAT bool nlohmann::detail::parser<J, IN>::sax_parse_internal<nlohmann::detail::json_sax_dom_parser<J>>( \
      nlohmann::detail::json_sax_dom_parser<J>*);                                                      \
  WHAT bool nlohmann::detail::parser<J, IN>::sax_parse_internal<                                       \
      nlohmann::detail::json_sax_dom_callback_parser<J>>(nlohmann::detail::json_sax_dom_callback_parser<J>*);

namespace ov_json_detail {
// The two inputs parse() is given here: a std::string, and a character range (a
// string_view, a C string or a pointer pair).
using StringInput = nlohmann::detail::iterator_input_adapter<std::string::const_iterator>;
using BytesInput = nlohmann::detail::iterator_input_adapter<const char*>;
}  // namespace ov_json_detail

OV_JSON_TEMPLATES(extern template)
