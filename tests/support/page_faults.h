#pragma once
// Page faults of the calling thread: what first writes to memory cost, counted
// by the kernel.

#include <sys/resource.h>

namespace testing_support {

inline long minorPageFaultsOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

}  // namespace testing_support
