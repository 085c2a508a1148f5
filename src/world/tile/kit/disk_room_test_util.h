// The disk a memo test writes on, as a roomy one. Whether a memo is kept rests on the
// free space of its disk (it keeps a margin free), and a shared test machine's disk may
// be nearly full: a test whose verdict needs its memos kept says so with this guard, so
// the verdict never rests on how full the machine's disk is. (The margin itself, and a
// full disk, are tested on disks of their own: small tmpfs mounts in private namespaces,
// or a SmallDisk through the same seam.)
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

#include "world/tile/kit/sheet_memo.h"

namespace ov::tile::testutil {

struct RoomyDisk {
  RoomyDisk() {
    wtRoomForTest([](const std::filesystem::path&) -> std::optional<wtDiskRoom> {
      return wtDiskRoom{uint64_t(1) << 40, uint64_t(1) << 40};
    });
  }
  ~RoomyDisk() { wtRoomForTest(nullptr); }
  RoomyDisk(const RoomyDisk&) = delete;
  RoomyDisk& operator=(const RoomyDisk&) = delete;
};

}  // namespace ov::tile::testutil
