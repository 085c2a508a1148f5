// The fuzz targets of the replay program (the table is made by the build).
#pragma once
#include <cstddef>
#include <cstdint>

struct FuzzTarget {
  const char* name;
  int (*testOneInput)(const uint8_t* data, size_t size);
  int (*initialize)(int* argc, char*** argv);  // null when the target has none
};
// Ends with a row whose name is null.
extern const FuzzTarget kFuzzTargets[];
