// libFuzzer target: the hand-over decoder refuses or accepts any bytes
// without crashing, and what it accepts encodes back to the same bytes' meaning.
#include "host/hand_over.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const auto parsed = host::hand_over::parse(bytes);
  if (parsed.status == host::hand_over::Parse::Status::Complete) {
    const auto again = host::hand_over::parse(host::hand_over::encode(parsed.message));
    if (again.status != host::hand_over::Parse::Status::Complete || !(again.message == parsed.message))
      __builtin_trap();
  }
  return 0;
}
