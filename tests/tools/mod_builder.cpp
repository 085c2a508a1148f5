#include "mod_builder.h"

#include <zip.h>
#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace testmod {
namespace {
void put16(std::string& s, uint32_t v) {
  s += char(v & 0xff);
  s += char((v >> 8) & 0xff);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}
void put64(std::string& s, uint64_t v) {
  put32(s, uint32_t(v));
  put32(s, uint32_t(v >> 32));
}
std::string rawDeflate(const std::string& in) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, uLong(in.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}
void writeAll(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  if (!f) throw std::runtime_error("write " + p.string());
}
struct Central {
  std::string name;
  uint16_t flags, method;
  uint32_t crc, csize, usize, attr;
  uint64_t offset;
};
void endRecords(std::string& out, const std::vector<Central>& cd) {
  uint64_t cdStart = out.size();
  for (const auto& c : cd) {
    put32(out, 0x02014b50);
    put16(out, (3 << 8) | 20);  // made by Unix
    put16(out, 20);
    put16(out, c.flags);
    put16(out, c.method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, c.crc);
    put32(out, c.csize);
    put32(out, c.usize);
    put16(out, uint32_t(c.name.size()));
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, c.attr);
    put32(out, uint32_t(c.offset));
    out += c.name;
  }
  uint64_t cdSize = out.size() - cdStart;
  bool z64 = cd.size() > 0xfffe;
  if (z64) {
    uint64_t rec = out.size();
    put32(out, 0x06064b50);
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, cd.size());
    put64(out, cd.size());
    put64(out, cdSize);
    put64(out, cdStart);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, rec);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, z64 ? 0xffff : uint32_t(cd.size()));
  put16(out, z64 ? 0xffff : uint32_t(cd.size()));
  put32(out, uint32_t(cdSize));
  put32(out, uint32_t(cdStart));
  put16(out, 0);
}
void local(std::string& out, const Central& c) {
  put32(out, 0x04034b50);
  put16(out, 20);
  put16(out, c.flags);
  put16(out, c.method);
  put16(out, 0);
  put16(out, 0x21);
  put32(out, c.crc);
  put32(out, c.csize);
  put32(out, c.usize);
  put16(out, uint32_t(c.name.size()));
  put16(out, 0);
  out += c.name;
}
std::string stored(const std::string& name, bool backslashes) {
  std::string n = name;
  if (backslashes)
    for (auto& c : n)
      if (c == '/') c = '\\';
  return n;
}
}  // namespace

std::string modDescXML(const Mod& m) {
  if (m.modDesc) return *m.modDesc;
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<modDesc descVersion=\"" +
                  std::to_string(m.descVersion) + "\">\n  <author>" + m.author + "</author>\n";
  if (!m.version.empty()) s += "  <version>" + m.version + "</version>\n";
  s += "  <title>\n    <en>" + m.title + "</en>\n  </title>\n";
  for (const auto& [k, v] : m.fields) s += "  <" + k + ">" + v + "</" + k + ">\n";
  return s + "</modDesc>\n";
}

void buildZip(const fs::path& zipPath, const Mod& m) {
  // Written by hand so that "\" separators stay as given (libzip keeps names as they are,
  // but the raw form also keeps the order and sizes exactly as described).
  std::vector<RawEntry> entries;
  if (m.withModDesc) entries.push_back({.name = "modDesc.xml", .data = modDescXML(m), .deflate = true});
  for (const auto& d : m.folders) {
    std::string n = d;
    if (n.empty() || n.back() != '/') n += '/';
    entries.push_back({.name = stored(n, m.backslashes), .externalAttr = (040755u << 16)});
  }
  for (const auto& f : m.files)
    entries.push_back({.name = stored(f.name, m.backslashes), .data = f.content, .deflate = true,
                       .externalAttr = (0100644u << 16)});
  writeRawZip(zipPath, entries);
}

void buildFolder(const fs::path& dir, const Mod& m) {
  fs::create_directories(dir);
  if (m.withModDesc) writeAll(dir / "modDesc.xml", modDescXML(m));
  for (const auto& d : m.folders) fs::create_directories(dir / d);
  for (const auto& f : m.files) {
    fs::path p = dir / f.name;
    fs::create_directories(p.parent_path());
    writeAll(p, f.content);
  }
}

void writeRawZip(const fs::path& zipPath, const std::vector<RawEntry>& entries) {
  std::string out;
  std::vector<Central> cd;
  for (const auto& e : entries) {
    std::string body = e.deflate ? rawDeflate(e.data) : e.data;
    Central c{e.name,
              e.flags,
              uint16_t(e.deflate ? 8 : 0),
              e.crc.value_or(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())))),
              uint32_t(body.size()),
              e.size.value_or(uint32_t(e.data.size())),
              e.externalAttr,
              out.size()};
    local(out, c);
    out += body;
    cd.push_back(std::move(c));
  }
  endRecords(out, cd);
  writeAll(zipPath, out);
}

void bombZip(const fs::path& zipPath, const std::string& name, uint64_t bytes) {
  const size_t block = 1 << 20;
  if (bytes % block != 0 || bytes >= (uint64_t(1) << 32)) throw std::runtime_error("bombZip: whole MiB below 4 GiB");
  std::string zeros(block, '\0');
  // A full flush leaves the stream byte-aligned with an empty window, so the compressed
  // form of each further block of zeros is the same bytes.
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  auto deflateBlock = [&](int flush) {
    std::string out(deflateBound(&z, block) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = flush == Z_FINISH ? 0 : uInt(block);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  std::string first = deflateBlock(Z_FULL_FLUSH), again = deflateBlock(Z_FULL_FLUSH);
  uint64_t n = bytes / block;
  std::string body = first;
  body.reserve(first.size() + again.size() * n + 16);
  for (uint64_t i = 1; i < n; i++) body += again;
  body += deflateBlock(Z_FINISH);
  deflateEnd(&z);
  uLong crc = 0, one = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), uInt(block));
  for (uint64_t i = 0; i < n; i++) crc = crc32_combine(crc, one, z_off_t(block));
  std::string out;
  Central c{name, 0x0800, 8, uint32_t(crc), uint32_t(body.size()), uint32_t(bytes), 0100644u << 16, 0};
  local(out, c);
  out += body;
  endRecords(out, {c});
  writeAll(zipPath, out);
}

void manyEntriesZip(const fs::path& zipPath, size_t n) {
  std::string out;
  std::vector<Central> cd;
  cd.reserve(n);
  uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>("x"), 1));
  for (size_t i = 0; i < n; i++) {
    Central c{"f" + std::to_string(i), 0x0800, 0, crc, 1, 1, 0100644u << 16, out.size()};
    local(out, c);
    out += 'x';
    cd.push_back(std::move(c));
  }
  endRecords(out, cd);
  writeAll(zipPath, out);
}
}  // namespace testmod
