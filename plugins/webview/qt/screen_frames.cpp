/*
 * Turns raw 32-bit screen pictures into packets a page can read, and decides which requests for
 * them are accepted. pack() checks the view against its memory, converts it to I420, scales it
 * down if asked and puts a 32-byte header in front; partialPacket() then compares two such packets
 * and keeps just the changed rectangles. The readers (sequenceOf, baseOf, wholeFrameOf) check size
 * and magic first, because they take plain byte arrays. Packets depend on even sides throughout,
 * since U and V have half of Y's width and height. The state kept between calls is pack()'s
 * per-thread scaling buffer and the next due time in each RateLimit.
 */
#include "plugins/webview/qt/screen_frames.h"

#include <QRandomGenerator>
#include <QUrlQuery>
#include <QtEndian>

#include <libyuv/convert.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace plugins::qt::screen_frames {
namespace {

// libyuv's names of 32-bit layouts are words read on a little-endian machine.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the frame layouts assume a little-endian machine");

// The source's layout converted to I420 by libyuv, whose names say the
// 32-bit word's order: "ARGB" is blue, green, red, alpha in memory.
using ToI420 = int (*)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int);
// Padding and alpha share a converter, because I420 has no place for either. The last pair leaves
// the switch by break, so the function also returns a converter for a value outside the
// enumeration.
ToI420 converterOf(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::BGRx:
    case PixelLayout::BGRA: return libyuv::ARGBToI420;
    case PixelLayout::RGBx:
    case PixelLayout::RGBA: return libyuv::ABGRToI420;
    case PixelLayout::xRGB:
    case PixelLayout::ARGB: return libyuv::BGRAToI420;
    case PixelLayout::xBGR:
    case PixelLayout::ABGR: break;
  }
  return libyuv::RGBAToI420;
}

// Clears the lowest bit, which rounds down: 1081 becomes 1080, and 1 becomes 0, so callers must
// handle an empty result.
int even(int n) { return n & ~1; }

// Where a frame's three planes lie in a buffer of its size.
struct Planes {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  int width;
  int height;
};
// The planes lie back to back with no row padding, so the strides are width and width / 2. For
// 640x480, U starts at byte 307200, V at 384000, and the data ends at 460800, which is what
// i420Bytes() gives. Both agree only for even sides. The pointers borrow the buffer, which must
// outlive them.
Planes planesAt(uint8_t* at, QSize size) {
  uint8_t* u = at + qsizetype(size.width()) * size.height();
  return {at, u, u + qsizetype(size.width() / 2) * (size.height() / 2), size.width(), size.height()};
}
qsizetype i420Bytes(QSize size) { return qsizetype(size.width()) * size.height() * 3 / 2; }

// The words stand in the order of HeaderWord, which the readers index by; change both together. A
// negative time becomes 0 before the unsigned cast, which would otherwise make it huge. The time
// is split over two words: 5000000000 microseconds gives low 705032704 and high 1.
void writeHeader(uchar* at, quint32 sequence, QSize size, PageFormat format, quint32 flags,
                 std::chrono::microseconds timestamp) {
  const auto micros = quint64(std::max<std::int64_t>(0, timestamp.count()));
  const quint32 words[] = {kMagic,          sequence, quint32(size.width()),         quint32(size.height()),
                           quint32(format), flags,    quint32(micros & 0xffffffffu), quint32(micros >> 32)};
  for (size_t i = 0; i < std::size(words); ++i) qToLittleEndian(words[i], at + i * 4);
}

}  // namespace

// Takes the smaller of the two ratios, so both limits hold and the proportions stay; it does not
// enlarge. 1920x1200 under 1280x720 has ratios 0.667 and 0.6, giving 1152x720. The source sides
// must be above zero, as they are divided by. A very thin picture keeps at least 2 pixels a side
// when scaled, so each chroma plane has a sample.
QSize fittedSize(QSize source, QSize limit) {
  double scale = 1.0;
  if (limit.width() > 0) scale = std::min(scale, double(limit.width()) / source.width());
  if (limit.height() > 0) scale = std::min(scale, double(limit.height()) / source.height());
  if (scale >= 1.0) return {even(source.width()), even(source.height())};
  return {std::max(2, even(int(std::lround(source.width() * scale)))),
          std::max(2, even(int(std::lround(source.height() * scale))))};
}

QByteArray pack(const FrameView& frame, qsizetype bytes, QSize limit, quint32 sequence,
                std::chrono::microseconds timestamp) {
  if (!frame.pixels || frame.size.width() <= 0 || frame.size.height() <= 0) return {};
  // Also turns away a zero or negative stride, so the offsets computed below only grow.
  if (qsizetype(frame.stride) < qsizetype(frame.size.width()) * 4) return {};
  const QRect whole(QPoint(0, 0), frame.size);
  // An empty crop means the whole picture, but a crop lying wholly outside it intersects to
  // nothing and is refused below.
  QRect area = frame.crop.isEmpty() ? whole : frame.crop.intersected(whole);
  // Shrinking keeps the top left corner, so the odd column or row is lost at the right or bottom.
  // A side of one pixel becomes 0 and the frame is refused.
  area.setSize(QSize(even(area.width()), even(area.height())));
  if (area.isEmpty()) return {};
  // The last byte read: the area's bottom row, up to its right edge.
  const qsizetype needed = qsizetype(frame.stride) * area.bottom() + qsizetype(area.right() + 1) * 4;
  // The bottom row need not be padded to the full stride: 100x50 at stride 512 needs 512 * 49 +
  // 400 = 25488 bytes, not 25600.
  if (needed > bytes) return {};

  const QSize target = fittedSize(area.size(), limit);
  // Left uninitialized because the header and the three planes together overwrite each byte of it.
  QByteArray packet(kHeaderBytes + i420Bytes(target), Qt::Uninitialized);
  auto* out = reinterpret_cast<uchar*>(packet.data());
  writeHeader(out, sequence, target, PageFormat::I420, 0, timestamp);
  const uchar* first = frame.pixels + qsizetype(area.y()) * frame.stride + qsizetype(area.x()) * 4;
  const ToI420 convert = converterOf(frame.layout);
  const Planes to = planesAt(out + kHeaderBytes, target);
  // With no scaling to do, the conversion writes straight into the packet and needs no buffer
  // between.
  if (target == area.size()) {
    convert(first, frame.stride, to.y, to.width, to.u, to.width / 2, to.v, to.width / 2, to.width, to.height);
    return packet;
  }
  // Smaller, as the page asked: converted at the source's size, then drawn
  // down. The full-size frame is kept for the next one on this thread (the
  // stream's), not made anew 30 times a second.
  thread_local std::vector<uint8_t> full;
  full.resize(size_t(i420Bytes(area.size())));
  const Planes from = planesAt(full.data(), area.size());
  convert(first, frame.stride, from.y, from.width, from.u, from.width / 2, from.v, from.width / 2, from.width,
          from.height);
  libyuv::I420Scale(from.y, from.width, from.u, from.width / 2, from.v, from.width / 2, from.width, from.height, to.y,
                    to.width, to.u, to.width / 2, to.v, to.width / 2, to.width, to.height, libyuv::kFilterBox);
  return packet;
}

// Writing through data() detaches the copy from the shared bytes, so the caller's packet keeps its
// old time. The sequence number stays as it was; something too short for a header comes back
// unchanged.
QByteArray restamped(const QByteArray& packet, std::chrono::microseconds timestamp) {
  if (packet.size() < kHeaderBytes) return packet;
  QByteArray copy = packet;
  const auto micros = quint64(std::max<std::int64_t>(0, timestamp.count()));
  auto* at = reinterpret_cast<uchar*>(copy.data());
  qToLittleEndian(quint32(micros & 0xffffffffu), at + TimestampLow * 4);
  qToLittleEndian(quint32(micros >> 32), at + TimestampHigh * 4);
  return copy;
}

namespace {

// The packet's 32-bit word `index` (the header's, then what follows it); the caller checks the size.
quint32 wordAt(const QByteArray& packet, int index) {
  return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(packet.constData()) + index * 4);
}

}  // namespace

// The size test comes first, so that no word is read past the end. 0 doubles as "no frame", so a
// real frame numbered 0 could not be told from none.
quint32 sequenceOf(const QByteArray& packet) {
  return packet.size() >= kHeaderBytes && wordAt(packet, Magic) == kMagic ? wordAt(packet, Sequence) : 0;
}

// Asks for 8 bytes beyond the header, the base's sequence and the rectangle count, before reading
// the first of them, which is word 8.
quint32 baseOf(const QByteArray& packet) {
  if (packet.size() < kHeaderBytes + 8 || sequenceOf(packet) == 0 || !(wordAt(packet, Flags) & kPartial)) return 0;
  return wordAt(packet, kHeaderBytes / 4);
}

namespace {

constexpr int kTile = 64;  // pixels a side: even, so that U and V split with Y

struct WholeFrame {
  QSize size;
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
};
// Accepts only an I420 packet with no flags whose length matches its size exactly, so the
// comparison and copying code can index the planes without further checks. The pointers lead into
// `packet`, which must stay alive and unmodified.
std::optional<WholeFrame> wholeFrameOf(const QByteArray& packet) {
  if (packet.size() < kHeaderBytes) return std::nullopt;
  auto word = [&packet](int i) { return wordAt(packet, i); };
  // Capping both sides at 32768 keeps the conversion to int in range whatever the header holds.
  const QSize size(int(std::min<quint32>(word(Width), 1 << 15)), int(std::min<quint32>(word(Height), 1 << 15)));
  if (word(Magic) != kMagic || word(Flags) != 0 || word(Format) != quint32(PageFormat::I420) || size.isEmpty() ||
      packet.size() != kHeaderBytes + i420Bytes(size))
    return std::nullopt;
  const Planes planes =
      planesAt(reinterpret_cast<uint8_t*>(const_cast<char*>(packet.constData())) + kHeaderBytes, size);
  return WholeFrame{size, planes.y, planes.u, planes.v};
}

// Both frames must have the same size, as one offset serves both. QRect's bottom() is the last row
// inside: a tile at top 64, 64 high, covers Y rows 64 to 127 and chroma rows 32 to 63. Chroma is
// compared too, since a colour can change while its brightness stays.
bool tileDiffers(const WholeFrame& a, const WholeFrame& b, const QRect& tile) {
  const int width = a.size.width();
  for (int row = tile.top(); row <= tile.bottom(); ++row) {
    const qsizetype at = qsizetype(row) * width + tile.x();
    if (std::memcmp(a.y + at, b.y + at, size_t(tile.width())) != 0) return true;
  }
  for (int row = tile.top() / 2; row <= tile.bottom() / 2; ++row) {
    const qsizetype at = qsizetype(row) * (width / 2) + tile.x() / 2;
    if (std::memcmp(a.u + at, b.u + at, size_t(tile.width() / 2)) != 0 ||
        std::memcmp(a.v + at, b.v + at, size_t(tile.width() / 2)) != 0)
      return true;
  }
  return false;
}

// The changed tiles as rectangles: runs along each row of tiles, a run
// joined to the one right above it where both span the same columns.
std::vector<QRect> changedAreas(const WholeFrame& a, const WholeFrame& b) {
  std::vector<QRect> areas;
  std::vector<size_t> above;  // the previous tile row's rectangles, by index
  const QRect whole(QPoint(0, 0), a.size);
  for (int top = 0; top < a.size.height(); top += kTile) {
    std::vector<size_t> here;
    int runStart = -1;
    // Goes one step past the right edge, so that a run reaching the edge is closed by the same
    // code as the others. In a 200 pixel wide frame with the tiles at 128 and 192 changed, the run
    // starts at 128, closes at 256 and is clipped to a width of 72.
    for (int left = 0;; left += kTile) {
      const bool inside = left < a.size.width();
      const bool changed = inside && tileDiffers(a, b, QRect(left, top, kTile, kTile).intersected(whole));
      if (changed && runStart < 0) runStart = left;
      if (changed || runStart < 0) {
        if (!inside) break;
        continue;
      }
      const QRect run = QRect(runStart, top, left - runStart, kTile).intersected(whole);
      runStart = -1;
      auto joined = std::find_if(above.begin(), above.end(), [&](size_t i) {
        return areas[i].left() == run.left() && areas[i].right() == run.right() && areas[i].bottom() + 1 == run.top();
      });
      if (joined != above.end()) {
        // The rectangle grows downwards in place, and its index is passed on so the next tile row
        // can extend it again. Indexes are used because push_back may move the elements.
        areas[*joined].setBottom(run.bottom());
        here.push_back(*joined);
      } else {
        areas.push_back(run);
        here.push_back(areas.size() - 1);
      }
      if (!inside) break;
    }
    above = std::move(here);
  }
  return areas;
}

}  // namespace

QByteArray partialPacket(const QByteArray& base, const QByteArray& frame) {
  const auto from = wholeFrameOf(base);
  const auto to = wholeFrameOf(frame);
  if (!from || !to || from->size != to->size) return {};
  // Two packets sharing one buffer are equal without comparing. The result is still a valid
  // partial packet, with no rectangles: 40 bytes.
  const std::vector<QRect> areas =
      base.constData() == frame.constData() ? std::vector<QRect>{} : changedAreas(*from, *to);
  qsizetype pixels = 0;
  for (const QRect& area : areas) pixels += qsizetype(area.width()) * area.height();
  // Above 70% of the picture nothing is returned. At 1920x1080 the limit is 1451520 changed
  // pixels; exactly that many still makes a partial packet.
  if (pixels * 10 > qsizetype(to->size.width()) * to->size.height() * 7) return {};

  // Two words for base and count, four for each rectangle. One 64x64 rectangle makes 32 + 24 +
  // 6144 = 6200 bytes.
  const qsizetype rectangleWords = 2 + 4 * qsizetype(areas.size());
  QByteArray packet(kHeaderBytes + rectangleWords * 4 + pixels * 3 / 2, Qt::Uninitialized);
  auto* out = reinterpret_cast<uchar*>(packet.data());
  // Size, sequence and time are those of the new frame; only the flags differ. The base's sequence
  // goes after the header.
  std::memcpy(out, frame.constData(), kHeaderBytes);
  qToLittleEndian(kPartial, out + Flags * 4);
  uchar* word = out + kHeaderBytes;
  auto put = [&word](quint32 value) {
    qToLittleEndian(value, word);
    word += 4;
  };
  put(sequenceOf(base));
  put(quint32(areas.size()));
  for (const QRect& area : areas) {
    put(quint32(area.x()));
    put(quint32(area.y()));
    put(quint32(area.width()));
    put(quint32(area.height()));
  }
  const int width = to->size.width();
  uchar* pixel = word;
  // Rows are packed without gaps, in the order the rectangles were listed, so the reader finds
  // each one's pixels by adding up the sizes before it.
  for (const QRect& area : areas) {
    for (int row = area.top(); row <= area.bottom(); ++row, pixel += area.width())
      std::memcpy(pixel, to->y + qsizetype(row) * width + area.x(), size_t(area.width()));
    for (const uint8_t* plane : {to->u, to->v})
      for (int row = area.top() / 2; row <= area.bottom() / 2; ++row, pixel += area.width() / 2)
        std::memcpy(pixel, plane + qsizetype(row) * (width / 2) + area.x() / 2, size_t(area.width() / 2));
  }
  return packet;
}

// A header alone, with size 0x0 and no pixels; the reader has to look at the flags before the
// size.
QByteArray endPacket(quint32 sequence) {
  QByteArray packet(kHeaderBytes, Qt::Uninitialized);
  writeHeader(reinterpret_cast<uchar*>(packet.data()), sequence, {0, 0}, PageFormat::I420, kEnded,
              std::chrono::microseconds(0));
  return packet;
}

// The clamp rules out division by zero and keeps the period between 4167 and 1000000 microseconds.
RateLimit::RateLimit(double framesPerSecond)
    : period_(std::chrono::microseconds(std::lround(1e6 / std::clamp(framesPerSecond, 1.0, 240.0)))) {}

bool RateLimit::admit(std::chrono::steady_clock::time_point now) {
  // A frame a little early still counts for its turn (sources jitter); one
  // after a pause starts the count again.
  if (next_ && now < *next_ - period_ / 4) return false;
  // The next turn is counted from the planned time, not from the arrival, so jitter does not lower
  // the rate. At 30 frames a second the period is 33333 microseconds: after a frame at 0, one at
  // 16667 is refused and one at 30000 passes, and the next turn is 66666. A frame late by a full
  // period or more restarts the count from itself, so no burst follows a pause.
  next_ = (next_ && now - *next_ < period_) ? *next_ + period_ : now + period_;
  return true;
}

QUrl frameAddress(const QString& secret) {
  return QUrl(QString::fromLatin1(kScheme) + QStringLiteral(":cast/") + secret + QStringLiteral("/next"));
}

std::optional<FrameRequest> readRequest(const QUrl& url, const QByteArray& method, const QUrl& initiator,
                                        const QUrl& allowed) {
  if (method != "GET" || url.scheme() != QLatin1String(kScheme)) return std::nullopt;
  // Only the document of the page's own origin; a frame of another origin
  // inside it, or another page, is a different initiator.
  if (!allowed.isValid() || initiator.scheme() != allowed.scheme() ||
      initiator.host().compare(allowed.host(), Qt::CaseInsensitive) != 0 || initiator.port(-1) != allowed.port(-1))
    return std::nullopt;
  // The path has no leading slash, so a proper address splits into exactly three parts. The secret
  // is only required to be present here; ScreenFrameFeed::owns() compares it.
  const QStringList parts = url.path().split(QLatin1Char('/'));
  if (parts.size() != 3 || parts[0] != QLatin1String("cast") || parts[2] != QLatin1String("next") || parts[1].isEmpty())
    return std::nullopt;
  FrameRequest request{parts[1], 0};
  // No `after` means 0, that the page has no frame yet. Text that is not a number, or one beyond
  // 32 bits, refuses the whole request.
  const QString after = QUrlQuery(url).queryItemValue(QStringLiteral("after"));
  if (!after.isEmpty()) {
    bool ok = false;
    request.after = after.toUInt(&ok);
    if (!ok) return std::nullopt;
  }
  return request;
}

// Filled as eight 32-bit words from the system's generator, giving 64 hex digits. Hex contains no
// slash, so the secret stays a single part of the path.
QString newSecret() {
  QByteArray bytes(32, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
  return QString::fromLatin1(bytes.toHex());
}

// The loop gathers the differing bits of each byte and does not stop at the first mismatch.
// Different lengths return early, and two empty secrets do not match.
bool sameSecret(const QString& a, const QString& b) {
  const QByteArray left = a.toUtf8();
  const QByteArray right = b.toUtf8();
  if (left.size() != right.size() || left.isEmpty()) return false;
  unsigned char difference = 0;
  for (qsizetype i = 0; i < left.size(); ++i) difference |= uchar(left[i]) ^ uchar(right[i]);
  return difference == 0;
}

}  // namespace plugins::qt::screen_frames
