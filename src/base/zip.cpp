#include "base/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "base/text.h"

namespace ov::zip {
namespace {
char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
  return true;
}
std::string sysText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty()) s[0] = lowerASCII(s[0]);
  return s;
}
std::string errText(zip_error_t* e) {
  std::string s = zip_error_strerror(e);
  return toLowerASCII(s);
}
}  // namespace

bool safeEntryName(std::string_view name) {
  if (name.empty() || !validUTF8(name)) return false;
  if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  if (name.front() == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // "C:..." would name a drive elsewhere
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view step = name.substr(start, end - start);
    if (step == "." || step == "..") return false;
    // an empty step is only allowed as the trailing "/" of a folder entry
    if (step.empty() && end != name.size()) return false;
    start = end + 1;
  }
  return true;
}

struct Reader::Impl {
  ::zip_t* za = nullptr;
  ~Impl() {
    if (za) zip_discard(za);
  }
};

Reader::Reader(const fs::path& path) : impl_(std::make_unique<Impl>()) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw Error("open " + path.string() + ": " + sysText(errno));
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error("open " + path.string() + ": not a regular file");
  }
  int zerr = 0;
  impl_->za = zip_fdopen(fd, ZIP_RDONLY, &zerr);  // owns fd from here on success
  if (!impl_->za) {
    ::close(fd);
    if (zerr == ZIP_ER_NOZIP || zerr == ZIP_ER_INCONS) throw Error("zip: not a valid zip file");
    zip_error_t e;
    zip_error_init_with_code(&e, zerr);
    std::string msg = errText(&e);
    zip_error_fini(&e);
    throw Error("open " + path.string() + ": " + msg);
  }
  zip_int64_t n = zip_get_num_entries(impl_->za, 0);
  for (zip_int64_t i = 0; i < n; i++) {
    zip_stat_t s;
    zip_stat_init(&s);
    if (zip_stat_index(impl_->za, zip_uint64_t(i), 0, &s) != 0 || !(s.valid & ZIP_STAT_NAME)) continue;
    Entry e;
    e.name = s.name;
    e.index = zip_uint64_t(i);
    e.size = (s.valid & ZIP_STAT_SIZE) ? s.size : 0;
    e.compressedSize = (s.valid & ZIP_STAT_COMP_SIZE) ? s.comp_size : 0;
    e.dir = !e.name.empty() && e.name.back() == '/';
    e.safe = safeEntryName(e.name);
    entries_.push_back(std::move(e));
  }
}

Reader::~Reader() = default;

const Entry* Reader::find(std::string_view name, bool ignoreCase) const {
  for (const auto& e : entries_)
    if (ignoreCase ? iequals(e.name, name) : e.name == name) return &e;
  return nullptr;
}

std::string Reader::read(const Entry& e, size_t cap, bool* cut) const {
  if (cut) *cut = false;
  zip_file_t* f = zip_fopen_index(impl_->za, e.index, 0);
  if (!f) throw Error("read " + e.name + ": " + errText(zip_get_error(impl_->za)));
  auto fail = [&]() {
    std::string msg = errText(zip_file_get_error(f));
    zip_fclose(f);
    throw Error("read " + e.name + ": " + msg);
  };
  std::string out;
  char buf[65536];
  while (out.size() < cap) {
    size_t want = std::min(sizeof buf, cap - out.size());
    zip_int64_t got = zip_fread(f, buf, want);
    if (got < 0) fail();
    if (got == 0) break;
    out.append(buf, size_t(got));
  }
  if (out.size() >= cap) {
    // one byte more tells whether the entry goes on; reaching the end checks the CRC
    zip_int64_t got = zip_fread(f, buf, 1);
    if (got < 0) fail();
    if (got > 0 && cut) *cut = true;
  }
  zip_fclose(f);
  return out;
}
}  // namespace ov::zip
