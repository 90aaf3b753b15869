#pragma once
// The frames of a screen the desktop shares, on their way from PipeWire to the
// page: the pixel layouts compositors send, the packet the page's script reads
// (a small header, then the pixels in a layout its VideoFrame takes), the rate
// the page asked for, and who may fetch them. Pure functions and values, safe
// on any thread.

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <optional>

namespace plugins::qt::screen_frames {

// Byte order in memory of one 32-bit pixel, as PipeWire names its formats
// (SPA_VIDEO_FORMAT_BGRx is blue, green, red, padding).
enum class PixelLayout { BGRx, RGBx, BGRA, RGBA, xRGB, xBGR, ARGB, ABGR };

// One frame as the stream hands it over: `stride` bytes from a row to the next;
// `crop` the part that shows the source (empty: all of it).
struct FrameView {
  const uchar* pixels = nullptr;
  QSize size;
  int stride = 0;
  PixelLayout layout = PixelLayout::BGRx;
  QRect crop;
};

// The packet's header: eight little-endian 32-bit words before the pixels.
constexpr quint32 kMagic = 0x4B565346;  // "FSVK" in memory
constexpr int kHeaderBytes = 32;
enum HeaderWord { Magic, Sequence, Width, Height, Format, Flags, TimestampLow, TimestampHigh };
// The page's VideoFrame format, as Format carries it: I420 (a full-size Y
// plane, then U and V at half the width and height). A third of the bytes of
// 32-bit pixels, and what the page's video encoder takes as it is.
enum class PageFormat : quint32 { I420 = 2 };
// Flags: the share has ended; no frame follows.
constexpr quint32 kEnded = 1;
// Flags: only what changed since the frame the page has follows. After the
// header: that frame's sequence, the number of rectangles, each rectangle as
// x, y, width, height (even), then each one's pixels in I420 (its Y rows, then
// its U and V rows at half the width and height).
constexpr quint32 kPartial = 2;

// The frame as the page gets it: the source's part `crop`, no larger than
// `limit` (either side 0: no limit on it; the picture keeps its proportions),
// in I420 with even sides (an odd last row or column of the source is left
// out). Empty when the view does not describe a frame that lies in its own
// memory (a size, stride or crop that does not fit `bytes`).
QByteArray pack(const FrameView& frame, qsizetype bytes, QSize limit, quint32 sequence,
                std::chrono::microseconds timestamp);
// A copy of `packet` with its time set to `timestamp` (a frame sent again).
QByteArray restamped(const QByteArray& packet, std::chrono::microseconds timestamp);
// The sequence number a packet's header carries (0 for what is not a packet).
quint32 sequenceOf(const QByteArray& packet);
// The sequence number of the frame a partial packet patches (0 for any other packet).
quint32 baseOf(const QByteArray& packet);
// `frame` (a whole frame's packet) as the parts that differ from `base` (the
// whole frame the page has), found by comparing the two in tiles: the page
// patches its copy, so a screen where little moves is not sent whole 30
// times a second. Empty where the two are not whole frames of one size, or
// where most of the picture changed (the whole frame is then as small).
QByteArray partialPacket(const QByteArray& base, const QByteArray& frame);
// The packet that tells the page the share has ended.
QByteArray endPacket(quint32 sequence);
// The size pack() gives a frame of `source` under `limit`: even sides.
QSize fittedSize(QSize source, QSize limit);

// Frames the page asked not to get: a source that sends faster than the
// page's rate has the frames between dropped, evenly.
class RateLimit {
 public:
  explicit RateLimit(double framesPerSecond);
  // Whether a frame that arrives at `now` is passed on.
  bool admit(std::chrono::steady_clock::time_point now);

 private:
  std::chrono::microseconds period_;
  std::optional<std::chrono::steady_clock::time_point> next_;
};

// What the frames' address says: korvel-screen:cast/<secret>/next?after=<n>.
inline const QByteArray kScheme = QByteArrayLiteral("korvel-screen");
QUrl frameAddress(const QString& secret);
struct FrameRequest {
  QString secret;
  quint32 after = 0;  // the sequence number of the frame the page has
};
// The request, when it is a GET of a frame address from the origin `allowed`;
// anything else (another origin, another frame's document, a malformed
// address) gets nothing.
std::optional<FrameRequest> readRequest(const QUrl& url, const QByteArray& method, const QUrl& initiator,
                                        const QUrl& allowed);
// A new secret: 32 random bytes, as hex.
QString newSecret();
// Whether two secrets are the same, in a time that does not tell how much of them matched.
bool sameSecret(const QString& a, const QString& b);

}  // namespace plugins::qt::screen_frames
