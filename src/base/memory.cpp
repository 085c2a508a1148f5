#include "base/memory.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define OV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OV_ADDRESS_SANITIZER 1
#endif
#endif

namespace ov {
namespace {

int dropReadOnlySegments(dl_phdr_info* info, size_t, void* data) {
  const uintptr_t page = *static_cast<uintptr_t*>(data);
  // The kernel's own page (vDSO) is no file mapping: leave it alone.
  if (info->dlpi_addr != 0 && info->dlpi_addr == getauxval(AT_SYSINFO_EHDR)) return 0;
  if (info->dlpi_name && std::strstr(info->dlpi_name, "linux-vdso")) return 0;
  // An object whose code was patched at load time keeps private copies of those pages.
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_DYNAMIC) continue;
    for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + ph.p_vaddr); d->d_tag != DT_NULL; ++d)
      if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL))) return 0;
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    // Only segments mapped without write access: the relocated read-only tables
    // (RELRO) lie inside the writable segment and keep their private pages.
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) || ph.p_memsz == 0) continue;
    uintptr_t start = info->dlpi_addr + ph.p_vaddr, end = start + ph.p_memsz;
    // Whole pages inside the segment only: a page shared with a neighbour stays.
    start = (start + page - 1) & ~(page - 1);
    end &= ~(page - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
  }
  return 0;
}

// The process's file-backed resident pages (the third figure of statm), -1 unknown.
long sharedPages() {
  int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[128];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return -1;
  buf[n] = '\0';
  long size = 0, resident = 0, shared = 0;
  return std::sscanf(buf, "%ld %ld %ld", &size, &resident, &shared) == 3 ? shared : -1;
}

std::mutex trimMu;
TrimGate trimGate;  // under trimMu

std::mutex dropMu;
long pagesBefore = -1;  // under dropMu: the resident file pages the last call found
int callsSinceDrop = 0;  // under dropMu
}  // namespace

namespace {
// Whether the environment sets an allocator rule: its own variable, or the tunable.
bool envSets(const char* variable, const char* tunable) {
  if (const char* v = std::getenv(variable); v && *v) return true;
  const char* t = std::getenv("GLIBC_TUNABLES");
  return t && std::strstr(t, tunable);
}
}  // namespace

void settleAllocator() {
#if !defined(OV_ADDRESS_SANITIZER)
  if (!envSets("MALLOC_ARENA_MAX", "glibc.malloc.arena_max")) ::mallopt(M_ARENA_MAX, 2);
  // A threshold set by hand stays where it is: glibc no longer moves it, nor the trim's.
  if (!envSets("MALLOC_MMAP_THRESHOLD_", "glibc.malloc.mmap_threshold"))
    ::mallopt(M_MMAP_THRESHOLD, int(kLargeBlock));
#endif
}

HeapTotals heapTotals() {
  HeapTotals t;
#if !defined(OV_ADDRESS_SANITIZER)
  const struct mallinfo2 m = ::mallinfo2();
  t = {m.arena, m.ordblks, m.hblkhd, m.uordblks, m.fordblks, m.keepcost};
#endif
  return t;
}

bool TrimGate::due(const HeapTotals& now) {
  if (last_ && *last_ == now && ++skipped_ < kDropAtLeastEvery) return false;
  skipped_ = 0;
  return true;
}

void TrimGate::trimmed(const HeapTotals& after) { last_ = after; }

void returnIdleMemory(size_t minGrowth) {
#if !defined(OV_ADDRESS_SANITIZER)
  // Under the address sanitizer its own allocator serves every request and glibc's heap
  // is never set up; a first trim from two threads at once would race in its set-up.
  if (minGrowth == SIZE_MAX) {
    ::malloc_trim(0);
  } else {
    std::scoped_lock l(trimMu);
    if (trimGate.due(heapTotals())) {
      ::malloc_trim(0);
      trimGate.trimmed(heapTotals());
    }
  }
#endif
  if (minGrowth == SIZE_MAX) return;
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Unmapping costs more than the check: only when the working set has grown (start-up,
  // a burst of unusual work).
  std::scoped_lock l(dropMu);
  const long now = sharedPages();
  const bool grew = pagesBefore < 0 || now < 0 || size_t(std::max(0L, now - pagesBefore)) * page >= minGrowth;
  pagesBefore = now;
  if (!grew && ++callsSinceDrop < kDropAtLeastEvery) return;
  callsSinceDrop = 0;
  uintptr_t pg = page;
  ::dl_iterate_phdr(dropReadOnlySegments, &pg);
}
}  // namespace ov
