#pragma once

#include <vector>

namespace velmorak::test {

// What processes hold of the things that can leak.
struct Footprint {
  // Allocated memory. Code is left out, as others may share it.
  double megabytes = 0;
  int threads = 0;
  int handles = 0;
};

Footprint footprint_of(const std::vector<int>& processes);

// A process's children, their children, and so on.
std::vector<int> descendants_of(int process);

}  // namespace velmorak::test
