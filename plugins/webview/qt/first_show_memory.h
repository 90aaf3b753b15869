#pragma once
// Memory for the view's first drawing, made resident ahead of time.
//
// A view hidden through the first load makes its window-sized drawing image
// only when it is first shown, and its first drawing touches every page of
// that fresh memory: on a virtual machine each first touch is a costly fault
// (1 140 of them, 20 ms, for a 1360×850 window), paid between the load's
// end and the page on the screen. A block of that size is taken from the heap
// while the page loads, made resident on a helper thread, and given back to
// the heap just before the view shows, where the image's allocation finds it.
// Only the allocator's own reuse is relied on: elsewhere, or when the image
// would be too large for the heap, it does nothing.

#include <QSize>

#include <cstddef>
#include <memory>

namespace plugins::qt {

class FirstShowMemory {
 public:
  // Starts making room for an image of `pixels` (device pixels, 32 bits each).
  explicit FirstShowMemory(QSize pixels);
  ~FirstShowMemory();
  FirstShowMemory(const FirstShowMemory&) = delete;
  FirstShowMemory& operator=(const FirstShowMemory&) = delete;

  // Gives the block back to the heap (once; again does nothing). When the
  // helper is still at work, it gives it back when done.
  void release();

  // The bytes held until released (0 when nothing was taken).
  std::size_t heldBytes() const;

  // Whether the helper has made the block resident.
  bool resident() const;

  struct Block;

 private:
  std::shared_ptr<Block> block_;
};

}  // namespace plugins::qt
