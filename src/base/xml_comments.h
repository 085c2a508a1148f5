// Comments skipped at memchr speed for pugixml's default options, which drop them:
// a document with a megabyte of comment costs the parser a byte-by-byte scan, so their
// bodies are cut out of the buffer before it parses.
#pragma once
#include <cstddef>
#include <string>
namespace ov {
// Removes what lies between "<!--" and the next "-->" of every comment the parser
// would see, moving the rest of the buffer down; returns the new size. The parse of
// the result with pugixml's default options gives the same tree and the same success
// as the original: text, CDATA and processing instructions are stepped over as the
// parser does, and at anything it does not know (a document type, a stray "<", a NUL
// byte anywhere) it stops and leaves the rest untouched.
size_t xmlDropCommentBodies(char* data, size_t size);
inline void xmlDropCommentBodies(std::string& xml) { xml.resize(xmlDropCommentBodies(xml.data(), xml.size())); }
}  // namespace ov
