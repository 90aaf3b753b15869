#include "plugins/webview/qt/first_show_memory.h"

#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace plugins::qt {

namespace {

// The heap hands out blocks only up to its largest dynamic limit for direct
// mappings (32 MiB on 64-bit glibc); a larger image is always fresh memory.
constexpr std::size_t kLargestHeapBlock = 32u << 20;
// Small enough images are not worth a thread.
constexpr std::size_t kSmallestWorthwhile = 1u << 20;
// Room for the small allocations made between the release and the image's.
constexpr std::size_t kMargin = 256u << 10;

enum State { kPopulating, kResident, kReleased };

}  // namespace

struct FirstShowMemory::Block {
  void* memory = nullptr;
  std::size_t bytes = 0;
  // The whole pages inside the block: the first and last may be shared with
  // other allocations, which are live and never touched here.
  void* pages = nullptr;
  std::size_t pagesBytes = 0;
  std::atomic<int> state{kPopulating};
};

namespace {

void makeResident(const FirstShowMemory::Block& block) {
  // One write per page (the block is unused, so any value). Not the kernel's
  // MADV_POPULATE_WRITE: on a virtual machine it leaves the pages present but
  // not yet written, and the first drawing still paid 7 ms of the 14 (a
  // written page costs the drawing nothing).
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (std::size_t at = 0; at < block.pagesBytes; at += page) static_cast<volatile char*>(block.pages)[at] = 0;
}

void giveBack(const FirstShowMemory::Block& block) {
  madvise(block.pages, block.pagesBytes, MADV_DOFORK);
  std::free(block.memory);
}

// The one of the helper and the release that comes second gives the block back.
void finish(const std::shared_ptr<FirstShowMemory::Block>& block, State reached) {
  const int before = block->state.exchange(reached);
  if (reached == kResident ? before == kReleased : before == kResident) giveBack(*block);
}

}  // namespace

FirstShowMemory::FirstShowMemory(QSize pixels) {
#if defined(__GLIBC__)
  if (pixels.isEmpty()) return;
  const std::size_t bytes = static_cast<std::size_t>(pixels.width()) * static_cast<std::size_t>(pixels.height()) * 4u;
  if (bytes < kSmallestWorthwhile || bytes + 2 * kMargin > kLargestHeapBlock) return;
  // A block the size of the image is first taken and given back: glibc maps
  // a large block of its own and, once it is freed, serves blocks up to that
  // size from the heap, where a freed block is reused. Untouched, it costs
  // nothing. The block kept is a little smaller, so it is below that limit.
  // (Through a volatile pointer: the compiler may drop a pair it can see through.)
  void* volatile first = std::malloc(bytes + 2 * kMargin);
  std::free(first);
  void* memory = std::malloc(bytes + kMargin);
  if (!memory) return;
  auto block = std::make_shared<Block>();
  block->memory = memory;
  block->bytes = bytes + kMargin;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(memory) + block->bytes) / page * page;
  block->pages = reinterpret_cast<void*>(begin);
  block->pagesBytes = end - begin;
  // The engine starts its helper processes by forking this one, which marks
  // every page of the process copy-on-write: each first write after a fork
  // faults again, as costly as a fresh page. The block is left out of forks
  // (no child ever uses it) while it is held.
  madvise(block->pages, block->pagesBytes, MADV_DONTFORK);
  try {
    std::thread([block] {
      makeResident(*block);
      finish(block, kResident);
    }).detach();
  } catch (const std::system_error&) {
    giveBack(*block);
    return;
  }
  block_ = std::move(block);
#else
  (void)pixels;
#endif
}

FirstShowMemory::~FirstShowMemory() { release(); }

void FirstShowMemory::release() {
  if (!block_) return;
  finish(block_, kReleased);
  block_.reset();
}

std::size_t FirstShowMemory::heldBytes() const { return block_ ? block_->bytes : 0; }

bool FirstShowMemory::resident() const { return block_ && block_->state.load() == kResident; }

}  // namespace plugins::qt
