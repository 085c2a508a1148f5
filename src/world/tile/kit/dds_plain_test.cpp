// The DDS encoder compiled a second time, without its SSE2 paths (as a machine without
// them builds it), in a namespace of its own: dds_test.cpp holds its files to the same
// digest table as the build's own (DDSBlocks.FileBlocksMatchTheOneBlockEncoder).
// What the encoder's source includes comes first, as it is, so only the source itself is
// compiled again: its namespace renamed, its SSE2 test false.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <sched.h>
#include <fmt/format.h>

#include "base/error.h"
#include "base/text.h"
#include "world/tile/kit/work_pool.h"

// The source's own calls of the kit (wtPoolRun; wtWorkers, forwarded below) reach the
// build's kit.
namespace ov::tile {
int wtWorkers();
}
namespace ov::tile_plain {
using namespace ::ov::tile;
}

#undef __SSE2__
#define tile tile_plain
#include "world/tile/kit/dds.cpp"  // NOLINT: compiled again on purpose
#undef tile

namespace ov::tile_plain {
int wtWorkers() { return ::ov::tile::wtWorkers(); }  // image_kit.h's, declared here again under the macro
}  // namespace ov::tile_plain

#include "world/tile/kit/dds_digests_test_util.h"

namespace ov::tile {
// The digest table of the build without SSE2 (dds_digests_test_util.h).
std::map<std::string, std::string> plainDDSDigests() {
  return ddsdigests::digests([](ddsdigests::Writer w, const ddsdigests::Picture& p, int workers) {
    const tile_plain::ddsView view(p.rgba.data(), p.w, p.h, size_t(p.w) * 4, p.rgba.size());
    switch (w) {
      case ddsdigests::Writer::bc3: return tile_plain::encodeDDS(view, workers);
      case ddsdigests::Writer::bc1: return tile_plain::encodeDDSBC1(view, workers);
      case ddsdigests::Writer::bc5: return tile_plain::encodeDDSBC5(view, workers);
      case ddsdigests::Writer::sign: return tile_plain::encodeDDSSign(view, workers);
    }
    return std::string();
  });
}
}  // namespace ov::tile
