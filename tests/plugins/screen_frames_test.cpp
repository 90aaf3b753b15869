// The frames of a shared screen on their way to the page: layouts, strides,
// crops and sizes as compositors send them; the rate the page asked for; and
// who may fetch them.
#include "plugins/webview/qt/screen_frames.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <algorithm>
#include <vector>

namespace plugins::qt::screen_frames {
namespace {

using namespace std::chrono_literals;

// Word `index` starts at byte `index * 4`, so word 2 covers bytes 8 to 11. Nothing here checks the
// length: a caller needs a packet long enough for the word it reads, which is why tests check the
// size or emptiness first where a packet might come back short.
quint32 word(const QByteArray& packet, int index) {
  return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(packet.constData()) + index * 4);
}

// A frame of one colour (r, g, b) in `layout`, with `padding` bytes after each row.
std::vector<uchar> frameOf(PixelLayout layout, QSize size, int padding, uchar r, uchar g, uchar b) {
  const int stride = size.width() * 4 + padding;
  // Everything starts as 0xee and the loops write only the pixels, so the padding keeps a value no
  // colour here uses. A reader that took the width for the stride would pull those bytes into the
  // picture.
  std::vector<uchar> pixels(size_t(stride) * size.height(), 0xee);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      uchar* p = pixels.data() + y * stride + x * 4;
      // There is no default case: a layout added to the enum but not here would leave its pixels
      // at 0xee.
      switch (layout) {
        case PixelLayout::BGRx:
        case PixelLayout::BGRA:
          p[0] = b;
          p[1] = g;
          p[2] = r;
          p[3] = 0xff;
          break;
        case PixelLayout::RGBx:
        case PixelLayout::RGBA:
          p[0] = r;
          p[1] = g;
          p[2] = b;
          p[3] = 0xff;
          break;
        case PixelLayout::xRGB:
        case PixelLayout::ARGB:
          p[0] = 0xff;
          p[1] = r;
          p[2] = g;
          p[3] = b;
          break;
        case PixelLayout::xBGR:
        case PixelLayout::ABGR:
          p[0] = 0xff;
          p[1] = b;
          p[2] = g;
          p[3] = r;
          break;
      }
    }
  return pixels;
}

// BT.601 in studio range, as the page's video reads I420.
int lumaOf(int r, int g, int b) { return ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16; }

QByteArray packed(PixelLayout layout, QSize size, int padding, uchar r, uchar g, uchar b, QRect crop = {},
                  QSize limit = {}) {
  // The pixels die when this function returns, while the tests go on reading the packet, so the
  // packet has to hold its own copy of the picture. The fixed sequence 7 and time 1234 µs are what
  // EveryLayout looks for in the header.
  const auto pixels = frameOf(layout, size, padding, r, g, b);
  return pack({pixels.data(), size, size.width() * 4 + padding, layout, crop}, qsizetype(pixels.size()), limit, 7,
              1234us);
}

// The Y plane comes first, one byte a pixel, then U and V with a quarter as many bytes each. For
// 6x4 that is Y at 0 to 23, U at 24 to 29 and V at 30 to 35.
const uchar* planes(const QByteArray& packet) {
  return reinterpret_cast<const uchar*>(packet.constData()) + kHeaderBytes;
}

class EveryLayout : public ::testing::TestWithParam<PixelLayout> {};

TEST_P(EveryLayout, ReachesThePageAsTheSameI420WithItsColour) {
  // Red more than blue: a layout read with red and blue swapped gives other bytes.
  const QSize size(6, 4);
  // The 12 bytes of padding make the stride 36 where a row of pixels takes 24, so the stride has
  // to be honoured for the colour to come out even.
  const QByteArray packet = packed(GetParam(), size, 12, 200, 40, 20);
  ASSERT_EQ(packet.size(), kHeaderBytes + 6 * 4 * 3 / 2);
  EXPECT_EQ(word(packet, Magic), kMagic);
  EXPECT_EQ(word(packet, Sequence), 7u);
  EXPECT_EQ(word(packet, Width), 6u);
  EXPECT_EQ(word(packet, Height), 4u);
  EXPECT_EQ(word(packet, Format), quint32(PageFormat::I420));
  EXPECT_EQ(word(packet, Flags), 0u);
  EXPECT_EQ(word(packet, TimestampLow), 1234u);
  // The reference is the same picture as BGRx without padding. Only the bytes after the header are
  // compared, so neither layout nor stride may leave a trace in the planes.
  EXPECT_EQ(packet.mid(kHeaderBytes), packed(PixelLayout::BGRx, size, 0, 200, 40, 20).mid(kHeaderBytes));
  const uchar* yuv = planes(packet);
  // For (200, 40, 20) the luma is (13200 + 5160 + 500 + 128) >> 8 = 74, plus 16 = 90. With red and
  // blue swapped it would be 61, far outside the tolerance of 2.
  for (int i = 0; i < 24; ++i) EXPECT_NEAR(yuv[i], lumaOf(200, 40, 20), 2) << i;
  const uchar u = yuv[24], v = yuv[24 + 6];
  // 128 is the neutral chroma value. A strong red pulls U below it and pushes V well above it, so
  // planes sent in the wrong order fail here as well.
  EXPECT_LT(u, 128);
  EXPECT_GT(v, 180);
}

// The TEST_P body runs once for each value listed. A new layout needs an entry here and a case in
// `frameOf`, or it goes untested.
INSTANTIATE_TEST_SUITE_P(Compositors, EveryLayout,
                         ::testing::Values(PixelLayout::BGRx, PixelLayout::RGBx, PixelLayout::BGRA, PixelLayout::RGBA,
                                           PixelLayout::xRGB, PixelLayout::xBGR, PixelLayout::ARGB, PixelLayout::ABGR));

TEST(ScreenFrames, ACropSendsOnlyThePartThatShowsTheSource) {
  const QSize size(8, 6);
  auto pixels = frameOf(PixelLayout::BGRx, size, 0, 0, 0, 0);
  // The source's part, drawn white, inside black; its odd last row is left out.
  for (int y = 2; y < 5; ++y)
    for (int x = 3; x < 7; ++x) std::fill_n(pixels.data() + (y * 8 + x) * 4, 3, uchar(0xff));
  // The crop covers columns 3 to 6 and rows 2 to 4. Its height of 3 is cut to 2, because I420
  // shares one chroma sample between two rows. White gives (220 * 255 + 128) >> 8 = 219, plus 16 =
  // 235, so a crop shifted by one pixel would let black into the eight luma samples.
  const QByteArray packet =
      pack({pixels.data(), size, 32, PixelLayout::BGRx, QRect(3, 2, 4, 3)}, qsizetype(pixels.size()), {}, 1, 0us);
  ASSERT_EQ(word(packet, Width), 4u);
  ASSERT_EQ(word(packet, Height), 2u);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(planes(packet)[i], 235, 1) << i;
}

TEST(ScreenFrames, TheLimitThePageGaveScalesDownKeepingProportionsInEvenSides) {
  // The tighter side decides the scale: 1280 / 1920 is less than 1280 / 1080, so the height
  // becomes 1080 * 2 / 3 = 720.
  EXPECT_EQ(fittedSize({1920, 1080}, {1280, 1280}), QSize(1280, 720));
  // A side of 0 sets no limit, so the height alone halves the picture. An empty limit, as used
  // below, leaves the size alone apart from making its sides even.
  EXPECT_EQ(fittedSize({1920, 1080}, {0, 540}), QSize(960, 540));
  // A limit larger than the source never enlarges it.
  EXPECT_EQ(fittedSize({1920, 1080}, {3840, 2160}), QSize(1920, 1080));
  EXPECT_EQ(fittedSize({1920, 1080}, {}), QSize(1920, 1080));
  EXPECT_EQ(fittedSize({1001, 601}, {}), QSize(1000, 600));
  // 1080 * 100 / 1920 is 56.25, which comes out as the even 56.
  EXPECT_EQ(fittedSize({1920, 1080}, {100, 0}), QSize(100, 56));
  const QByteArray packet = packed(PixelLayout::xRGB, {64, 36}, 0, 0xc0, 0xff, 0xee, {}, {32, 32});
  ASSERT_EQ(packet.size(), kHeaderBytes + 32 * 18 * 3 / 2);
  // Row 9, column 16 is the middle of the 32x18 result, where scaling a single colour has to give
  // that colour's own luma.
  EXPECT_NEAR(planes(packet)[9 * 32 + 16], lumaOf(0xc0, 0xff, 0xee), 2);
  // An odd source loses its last column and row.
  const QByteArray odd = packed(PixelLayout::BGRx, {5, 3}, 0, 1, 2, 3);
  EXPECT_EQ(word(odd, Width), 4u);
  EXPECT_EQ(word(odd, Height), 2u);
  // One pixel rounds down to no pixels at all, and the answer is an empty packet.
  EXPECT_TRUE(packed(PixelLayout::BGRx, {1, 1}, 0, 1, 2, 3).isEmpty());
}

TEST(ScreenFrames, AFrameThatDoesNotFitItsMemoryIsNotSent) {
  const QSize size(4, 4);
  const auto pixels = frameOf(PixelLayout::BGRx, size, 0, 1, 2, 3);
  const qsizetype bytes = qsizetype(pixels.size());
  // The frame that fits exactly: four rows of 16 bytes in a buffer of 64. The cases that follow
  // change one thing about it and must all give an empty packet.
  EXPECT_TRUE(pack({pixels.data(), size, 16, PixelLayout::BGRx, {}}, bytes, {}, 1, 0us).size() > 0);
  EXPECT_TRUE(pack({pixels.data(), size, 12, PixelLayout::BGRx, {}}, bytes, {}, 1, 0us).isEmpty()) << "stride < row";
  // At a stride of 20 the last row alone would end at 3 * 20 + 16 = 76, past the 64 bytes there
  // are.
  EXPECT_TRUE(pack({pixels.data(), size, 20, PixelLayout::BGRx, {}}, bytes, {}, 1, 0us).isEmpty())
      << "beyond the buffer";
  EXPECT_TRUE(pack({pixels.data(), size, 16, PixelLayout::BGRx, {}}, bytes - 1, {}, 1, 0us).isEmpty());
  // This crop has no pixel in common with the 4x4 frame, unlike the last one in this test, which
  // overlaps it in columns and rows 2 to 3 and so gives 2x2.
  EXPECT_TRUE(pack({pixels.data(), size, 16, PixelLayout::BGRx, QRect(10, 10, 2, 2)}, bytes, {}, 1, 0us).isEmpty());
  EXPECT_TRUE(pack({nullptr, size, 16, PixelLayout::BGRx, {}}, bytes, {}, 1, 0us).isEmpty());
  EXPECT_TRUE(pack({pixels.data(), {0, 4}, 16, PixelLayout::BGRx, {}}, bytes, {}, 1, 0us).isEmpty());
  // A crop reaching past the frame is cut to it.
  const QByteArray cut = pack({pixels.data(), size, 16, PixelLayout::BGRx, QRect(2, 2, 10, 10)}, bytes, {}, 1, 0us);
  ASSERT_FALSE(cut.isEmpty());
  EXPECT_EQ(word(cut, Width), 2u);
  EXPECT_EQ(word(cut, Height), 2u);
}

TEST(ScreenFrames, AFrameSentAgainKeepsItsPixelsWithANewTime) {
  const QSize size(2, 2);
  const auto pixels = frameOf(PixelLayout::BGRx, size, 0, 1, 2, 3);
  const QByteArray first = pack({pixels.data(), size, 8, PixelLayout::BGRx, {}}, 16, {}, 5, 10us);
  ASSERT_FALSE(first.isEmpty());
  // The time needs more than 32 bits, so both header words are exercised: 0x1'0000'0002 splits
  // into 1 in the high word and 2 in the low one.
  const QByteArray again = restamped(first, std::chrono::microseconds(0x1'0000'0002));
  EXPECT_EQ(word(again, Sequence), 5u);
  EXPECT_EQ(word(again, TimestampLow), 2u);
  EXPECT_EQ(word(again, TimestampHigh), 1u);
  EXPECT_EQ(again.mid(kHeaderBytes), first.mid(kHeaderBytes));
  // `restamped` has to write into a copy of its own, since the caller keeps the first packet to
  // send it again.
  EXPECT_EQ(word(first, TimestampLow), 10u) << "the frame kept was changed";
}

// A grey screen with `painted` in red, packed as the stream packs it.
QByteArray screenWith(QSize size, const std::vector<QRect>& painted, quint32 sequence) {
  auto pixels = frameOf(PixelLayout::BGRx, size, 0, 90, 90, 90);
  // QRect's bottom() and right() are the last row and column inside it, hence `<=`. QRect(10, 10,
  // 20, 20) paints 10 to 29.
  for (const QRect& area : painted)
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        uchar* p = pixels.data() + (y * size.width() + x) * 4;
        p[0] = 0;
        p[1] = 0;
        p[2] = 255;
      }
  return pack({pixels.data(), size, size.width() * 4, PixelLayout::BGRx, {}}, qsizetype(pixels.size()), {}, sequence,
              0us);
}

// The page's side: `partial` written into a copy of the whole frame `base`.
QByteArray patched(QByteArray base, const QByteArray& partial) {
  const int width = int(word(base, Width)), height = int(word(base, Height));
  // The non-const data() detaches `base` from the caller's array, so the same base frame can serve
  // every case.
  uchar* y = reinterpret_cast<uchar*>(base.data()) + kHeaderBytes;
  uchar* planes[] = {y + width * height, y + width * height * 5 / 4};
  // In a partial packet word 9 is the number of rectangles, and each then takes four words from
  // word 10 on: x, top, width, height.
  const int count = int(word(partial, 9));
  // The samples follow the rectangle table. For one rectangle they start 8 + 16 = 24 bytes after
  // the header.
  const uchar* from = reinterpret_cast<const uchar*>(partial.constData()) + kHeaderBytes + 8 + 16 * count;
  // The samples of a rectangle lie packed without gaps: its Y rows, then its U rows, then its V
  // rows. `from` runs on through all rectangles, so they must be read in the order of the table.
  // Chroma positions and sizes are halved, which only works out when x, top, width and height are
  // even.
  for (int i = 0; i < count; ++i) {
    const int x = int(word(partial, 10 + 4 * i)), top = int(word(partial, 11 + 4 * i));
    const int w = int(word(partial, 12 + 4 * i)), h = int(word(partial, 13 + 4 * i));
    for (int row = 0; row < h; ++row, from += w) std::copy(from, from + w, y + (top + row) * width + x);
    for (uchar* plane : planes)
      for (int row = 0; row < h / 2; ++row, from += w / 2)
        std::copy(from, from + w / 2, plane + (top / 2 + row) * (width / 2) + x / 2);
  }
  return base;
}

TEST(ScreenFrames, OnlyWhatChangedIsSentAndPatchesTheFrameThePageHasIntoTheNewOne) {
  // Sides that are no multiple of the tiles compared, so that the last ones are cut short.
  const QSize size(1000, 600);
  // Each case paints over the same grey base and names how many rectangles should be left after
  // neighbouring changed tiles are joined.
  const struct {
    const char* what;
    std::vector<QRect> painted;
    int areas;  // rectangles sent; -1: the whole frame instead
  } cases[] = {
      {"nothing", {}, 0},
      {"a small square", {QRect(10, 10, 20, 20)}, 1},
      {"a square across four tiles, one rectangle", {QRect(60, 60, 8, 8)}, 1},
      {"the bottom right corner", {QRect(990, 590, 10, 10)}, 1},
      {"a tall band, one rectangle", {QRect(200, 0, 30, 600)}, 1},
      {"two apart", {QRect(0, 0, 4, 4), QRect(700, 400, 50, 50)}, 2},
      {"most of it", {QRect(0, 0, 1000, 500)}, -1},
  };
  const QByteArray base = screenWith(size, {}, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray frame = screenWith(size, c.painted, 5);
    const QByteArray partial = partialPacket(base, frame);
    // An empty result tells the caller to send the whole frame. It differs from zero rectangles,
    // which is a valid packet saying that nothing changed.
    if (c.areas < 0) {
      EXPECT_TRUE(partial.isEmpty());
      continue;
    }
    ASSERT_FALSE(partial.isEmpty());
    EXPECT_EQ(word(partial, Flags), kPartial);
    EXPECT_EQ(sequenceOf(partial), 5u);
    // The page may patch only the frame with this sequence, 4 being the one given to `base`.
    EXPECT_EQ(baseOf(partial), 4u);
    EXPECT_EQ(int(word(partial, 9)), c.areas);
    // Headers differ in sequence and flags, so only the planes are compared. EXPECT_TRUE keeps a
    // failure from printing some 900,000 bytes twice.
    EXPECT_TRUE(patched(base, partial).mid(kHeaderBytes) == frame.mid(kHeaderBytes));
    EXPECT_LT(partial.size(), frame.size() / 2);
  }
}

TEST(ScreenFrames, FramesThatCannotBePatchedAreSentWhole) {
  // The change is tiny, so a patch would pay off if the base allowed one. The emptiness expected
  // below therefore comes from the base and not from the size of the change.
  const QByteArray frame = screenWith(QSize(256, 256), {QRect(0, 0, 2, 2)}, 2);
  EXPECT_TRUE(partialPacket(screenWith(QSize(256, 258), {}, 1), frame).isEmpty()) << "another size";
  EXPECT_TRUE(partialPacket(QByteArray(), frame).isEmpty()) << "the page has none";
  EXPECT_TRUE(partialPacket(endPacket(1), frame).isEmpty()) << "not a frame";
  const QByteArray patch = partialPacket(screenWith(QSize(256, 256), {}, 1), frame);
  ASSERT_FALSE(patch.isEmpty());
  EXPECT_TRUE(partialPacket(patch, frame).isEmpty()) << "a patch is no frame to patch";
  // A whole frame builds on no other, and `baseOf` reports that as 0.
  EXPECT_EQ(baseOf(frame), 0u);
}

TEST(ScreenFrames, TheEndIsAHeaderThatSaysSo) {
  const QByteArray end = endPacket(3);
  ASSERT_EQ(end.size(), kHeaderBytes);
  EXPECT_EQ(word(end, Magic), kMagic);
  EXPECT_EQ(word(end, Flags) & kEnded, kEnded);
}

// Frames admitted in ten seconds of a source at `sourceRate`, each frame `jitter` early or late in turn.
int admittedInTenSeconds(double pageRate, double sourceRate, std::chrono::microseconds jitter = 0us) {
  RateLimit limit(pageRate);
  // The clock starts well away from zero, so that even the first frame, which comes `jitter`
  // early, has a positive time.
  const auto start = std::chrono::steady_clock::time_point{} + 100s;
  const auto period = std::chrono::microseconds(std::lround(1e6 / sourceRate));
  int admitted = 0;
  // Early and late frames alternate, so gaps are the period plus or minus twice the jitter. At 30
  // fps with 3 ms they are about 39.3 and 27.3 ms, and the short ones must still be admitted to
  // reach 300.
  for (int i = 0; i < int(sourceRate * 10); ++i)
    admitted += limit.admit(start + i * period + ((i % 2) ? jitter : -jitter)) ? 1 : 0;
  return admitted;
}

TEST(ScreenFrames, TheRateThePageAskedForIsKeptEvenWhenTheSourceJitters) {
  // The expected count is ten times the lower of the two rates: a page asking for 30 gets 240 from
  // a source that sends 24.
  struct Case {
    double page, source;
    std::chrono::microseconds jitter;
    int expected;
  } cases[] = {{30, 60, 0us, 300}, {30, 60, 2ms, 300}, {30, 30, 3ms, 300},
               {30, 24, 0us, 240}, {10, 60, 0us, 100}, {60, 60, 1ms, 600}};
  for (const Case& c : cases)
    EXPECT_NEAR(admittedInTenSeconds(c.page, c.source, c.jitter), c.expected, 1)
        << c.page << " fps asked, " << c.source << " sent";
  // A source that pauses starts the count again: its next frame goes at once.
  RateLimit limit(30);
  const auto t = std::chrono::steady_clock::time_point{} + 100s;
  EXPECT_TRUE(limit.admit(t));
  EXPECT_TRUE(limit.admit(t + 5s));
  // The pause earns no burst: 10 ms after the frame at 5 s is well short of the 33 ms between
  // frames at 30 fps.
  EXPECT_FALSE(limit.admit(t + 5s + 10ms));
}

TEST(ScreenFrames, OnlyTheSharingPagesOwnOriginMayFetchFrames) {
  const QUrl page(QStringLiteral("https://meet.korvel.ru"));
  const QString secret = newSecret();
  const QUrl address = frameAddress(secret);
  QUrl next = address;
  next.setQuery(QStringLiteral("after=41"));
  // The third argument is the origin making the request, the fourth the page that shares. The
  // sequence in `after` is optional, as the bare address is accepted too.
  const auto request = readRequest(next, "GET", page, page);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->secret, secret);
  EXPECT_EQ(request->after, 41u);
  // Host names are compared without regard to case.
  EXPECT_TRUE(readRequest(address, "GET", QUrl(QStringLiteral("https://MEET.korvel.ru")), page));
  // Each row departs from the accepted request in one respect, its URL, its method or its
  // initiator, so that a wrong acceptance points to the check that failed.
  struct Refused {
    const char* why;
    QUrl url;
    QByteArray method;
    QUrl initiator;
  } refused[] = {
      {"another origin's frame", address, "GET", QUrl(QStringLiteral("https://meet.korvel-jitsi.ru"))},
      {"another port", address, "GET", QUrl(QStringLiteral("https://meet.korvel.ru:8443"))},
      {"plain http", address, "GET", QUrl(QStringLiteral("http://meet.korvel.ru"))},
      {"no initiator", address, "GET", QUrl()},
      {"a post", address, "POST", page},
      {"another scheme", QUrl(QStringLiteral("https://meet.korvel.ru/cast/") + secret + "/next"), "GET", page},
      {"no secret", QUrl(QStringLiteral("korvel-screen:cast//next")), "GET", page},
      {"another path", QUrl(QStringLiteral("korvel-screen:cast/") + secret + "/next/more"), "GET", page},
      {"a bad sequence", QUrl(address.toString() + "?after=x"), "GET", page},
  };
  for (const Refused& r : refused) EXPECT_FALSE(readRequest(r.url, r.method, r.initiator, page)) << r.why;
  // Even a matching secret is of no use while no page is sharing.
  EXPECT_FALSE(readRequest(address, "GET", page, QUrl())) << "no page shares";
}

TEST(ScreenFrames, SecretsAreNewEachTimeAndComparedWhole) {
  const QString a = newSecret();
  EXPECT_EQ(a.size(), 64);
  EXPECT_NE(a, newSecret());
  EXPECT_TRUE(sameSecret(a, a));
  EXPECT_FALSE(sameSecret(a, a.left(63)));
  // The replacement is picked to differ from the first character, whatever it is. The length stays
  // 64, so this tests the content where the line before tests the length.
  EXPECT_FALSE(sameSecret(a, QString(a).replace(0, 1, a[0] == QLatin1Char('0') ? "1" : "0")));
  // Two empty strings are equal, yet must not match: an unset secret opens nothing.
  EXPECT_FALSE(sameSecret(QString(), QString()));
}

}  // namespace
}  // namespace plugins::qt::screen_frames
