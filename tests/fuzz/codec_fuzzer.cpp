// libFuzzer target: the channel codec's decoders must refuse bad input
// without crashing, hanging or reading out of bounds.
#include "engine/codec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  if (auto value = engine::codec::decodeValue(bytes)) {
    // Whatever decodes must encode and decode again to the same encoding
    // (encodings, not values, are compared: NaN never equals itself).
    const QByteArray encoded = engine::codec::encodeValue(*value.value);
    auto again = engine::codec::decodeValue(encoded);
    if (!again || engine::codec::encodeValue(*again.value) != encoded) __builtin_trap();
  }
  engine::codec::decodeMethodCall(bytes);
  engine::codec::decodeResult(bytes);
  return 0;
}
