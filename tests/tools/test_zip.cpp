/*
 * Builds archives and gzip bodies from bytes in memory; makeModZip only composes two entries for
 * makeZip, which writes the file at zip_close.
 */
#include "test_zip.h"

#include <zip.h>
#include <zlib.h>

#include <stdexcept>

namespace testzip {
std::string gzipOf(std::string_view in) {
  z_stream z{};
  // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of its
  // own.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(in.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void makeZip(const std::filesystem::path& path, const std::vector<File>& files) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) throw std::runtime_error("zip_open failed");
  for (const auto& f : files) {
    // The 0 leaves the buffer with the caller, and libzip reads it at zip_close, so files must
    // outlive that call.
    zip_source_t* src = zip_source_buffer(za, f.content.data(), f.content.size(), 0);
    zip_int64_t idx = src ? zip_file_add(za, f.name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      // The archive owns a source only once zip_file_add succeeds.
      if (src) zip_source_free(src);
      zip_discard(za);
      throw std::runtime_error("zip_file_add failed for " + f.name);
    }
    if (f.store) zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_STORE, 0);
  }
  if (zip_close(za) != 0) {
    // A failed zip_close leaves the archive open, so it must still be released.
    zip_discard(za);
    throw std::runtime_error("zip_close failed");
  }
}

void makeModZip(const std::filesystem::path& path, const std::string& version, const std::string& filler) {
  std::string desc = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<modDesc descVersion=\"92\">\n"
                     "  <author>Ostrevane</author>\n  <version>" + version + "</version>\n</modDesc>\n";
  // The filler sits in a Lua comment, varying the zip's bytes under one version.
  makeZip(path, {{"modDesc.xml", desc}, {"scripts/main.lua", "-- " + filler + "\n"}});
}
}  // namespace testzip
