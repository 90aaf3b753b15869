#include "plugins/webview/qt/screen_frames.h"

#include <QImage>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plugins::qt::screen_frames {
namespace {

// QImage::Format_RGB32 is blue, green, red, padding in memory only here.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the frame layouts assume a little-endian machine");

// Layouts whose colour bytes come one byte later than the page's (x R G B).
bool paddingFirst(PixelLayout layout) {
  return layout == PixelLayout::xRGB || layout == PixelLayout::xBGR || layout == PixelLayout::ARGB ||
         layout == PixelLayout::ABGR;
}

PageFormat pageFormatOf(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::BGRx:
    case PixelLayout::BGRA:
    case PixelLayout::xBGR:
    case PixelLayout::ABGR: return PageFormat::BGRX;
    case PixelLayout::RGBx:
    case PixelLayout::RGBA:
    case PixelLayout::xRGB:
    case PixelLayout::ARGB: break;
  }
  return PageFormat::RGBX;
}

// One row into the page's layout: as it is, or each pixel's colour moved one byte on.
void copyRow(uchar* to, const uchar* from, int width, bool shift) {
  if (!shift) {
    std::memcpy(to, from, size_t(width) * 4);
    return;
  }
  std::memcpy(to, from + 1, size_t(width) * 4 - 1);
  to[size_t(width) * 4 - 1] = 0xff;
}

void writeHeader(uchar* at, quint32 sequence, QSize size, PageFormat format, quint32 flags,
                 std::chrono::microseconds timestamp) {
  const auto micros = quint64(std::max<std::int64_t>(0, timestamp.count()));
  const quint32 words[] = {kMagic, sequence, quint32(size.width()), quint32(size.height()), quint32(format), flags,
                           quint32(micros & 0xffffffffu), quint32(micros >> 32)};
  for (size_t i = 0; i < std::size(words); ++i) qToLittleEndian(words[i], at + i * 4);
}

}  // namespace

QSize fittedSize(QSize source, QSize limit) {
  double scale = 1.0;
  if (limit.width() > 0) scale = std::min(scale, double(limit.width()) / source.width());
  if (limit.height() > 0) scale = std::min(scale, double(limit.height()) / source.height());
  if (scale >= 1.0) return source;
  return {std::max(1, int(std::lround(source.width() * scale))), std::max(1, int(std::lround(source.height() * scale)))};
}

QByteArray pack(const FrameView& frame, qsizetype bytes, QSize limit, quint32 sequence,
                std::chrono::microseconds timestamp) {
  if (!frame.pixels || frame.size.width() <= 0 || frame.size.height() <= 0) return {};
  if (qsizetype(frame.stride) < qsizetype(frame.size.width()) * 4) return {};
  const QRect whole(QPoint(0, 0), frame.size);
  const QRect area = frame.crop.isEmpty() ? whole : frame.crop.intersected(whole);
  if (area.isEmpty()) return {};
  // The last byte read: the crop's bottom row, up to its right edge.
  const qsizetype needed = qsizetype(frame.stride) * area.bottom() + qsizetype(area.right() + 1) * 4;
  if (needed > bytes) return {};

  const PageFormat format = pageFormatOf(frame.layout);
  const bool shift = paddingFirst(frame.layout);
  const QSize target = fittedSize(area.size(), limit);
  const qsizetype rowBytes = qsizetype(target.width()) * 4;
  QByteArray packet(kHeaderBytes + rowBytes * target.height(), Qt::Uninitialized);
  auto* out = reinterpret_cast<uchar*>(packet.data());
  writeHeader(out, sequence, target, format, 0, timestamp);
  uchar* pixels = out + kHeaderBytes;
  const uchar* first = frame.pixels + qsizetype(area.y()) * frame.stride + qsizetype(area.x()) * 4;

  if (target == area.size()) {
    for (int y = 0; y < target.height(); ++y)
      copyRow(pixels + y * rowBytes, first + qsizetype(y) * frame.stride, target.width(), shift);
    return packet;
  }
  // Smaller, as the page asked: drawn down by Qt from the frame's own memory
  // where its layout is one Qt reads, else from a copy in the page's layout.
  const QImage::Format imageFormat = format == PageFormat::BGRX ? QImage::Format_RGB32 : QImage::Format_RGBX8888;
  QImage source;
  if (shift) {
    source = QImage(area.size(), imageFormat);
    for (int y = 0; y < area.height(); ++y)
      copyRow(source.scanLine(y), first + qsizetype(y) * frame.stride, area.width(), true);
  } else {
    source = QImage(first, area.width(), area.height(), frame.stride, imageFormat);
  }
  QImage scaled = source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (scaled.format() != imageFormat) scaled = scaled.convertToFormat(imageFormat);
  for (int y = 0; y < target.height(); ++y) std::memcpy(pixels + y * rowBytes, scaled.constScanLine(y), rowBytes);
  return packet;
}

QByteArray restamped(const QByteArray& packet, std::chrono::microseconds timestamp) {
  if (packet.size() < kHeaderBytes) return packet;
  QByteArray copy = packet;
  const auto micros = quint64(std::max<std::int64_t>(0, timestamp.count()));
  auto* at = reinterpret_cast<uchar*>(copy.data());
  qToLittleEndian(quint32(micros & 0xffffffffu), at + TimestampLow * 4);
  qToLittleEndian(quint32(micros >> 32), at + TimestampHigh * 4);
  return copy;
}

QByteArray endPacket(quint32 sequence) {
  QByteArray packet(kHeaderBytes, Qt::Uninitialized);
  writeHeader(reinterpret_cast<uchar*>(packet.data()), sequence, {0, 0}, PageFormat::BGRX, kEnded,
              std::chrono::microseconds(0));
  return packet;
}

RateLimit::RateLimit(double framesPerSecond)
    : period_(std::chrono::microseconds(std::lround(1e6 / std::clamp(framesPerSecond, 1.0, 240.0)))) {}

bool RateLimit::admit(std::chrono::steady_clock::time_point now) {
  // A frame a little early still counts for its turn (sources jitter); one
  // after a pause starts the count again.
  if (next_ && now < *next_ - period_ / 4) return false;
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
  const QStringList parts = url.path().split(QLatin1Char('/'));
  if (parts.size() != 3 || parts[0] != QLatin1String("cast") || parts[2] != QLatin1String("next") || parts[1].isEmpty())
    return std::nullopt;
  FrameRequest request{parts[1], 0};
  const QString after = QUrlQuery(url).queryItemValue(QStringLiteral("after"));
  if (!after.isEmpty()) {
    bool ok = false;
    request.after = after.toUInt(&ok);
    if (!ok) return std::nullopt;
  }
  return request;
}

QString newSecret() {
  QByteArray bytes(32, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
  return QString::fromLatin1(bytes.toHex());
}

bool sameSecret(const QString& a, const QString& b) {
  const QByteArray left = a.toUtf8();
  const QByteArray right = b.toUtf8();
  if (left.size() != right.size() || left.isEmpty()) return false;
  unsigned char difference = 0;
  for (qsizetype i = 0; i < left.size(); ++i) difference |= uchar(left[i]) ^ uchar(right[i]);
  return difference == 0;
}

}  // namespace plugins::qt::screen_frames
