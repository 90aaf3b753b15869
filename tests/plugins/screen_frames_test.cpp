// The frames of a shared screen on their way to the page: layouts, strides,
// crops and sizes as compositors send them; the rate the page asked for; and
// who may fetch them.
#include "plugins/webview/qt/screen_frames.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <vector>

namespace plugins::qt::screen_frames {
namespace {

using namespace std::chrono_literals;

quint32 word(const QByteArray& packet, int index) {
  return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(packet.constData()) + index * 4);
}

// A frame of one colour (r, g, b) in `layout`, with `padding` bytes after each row.
std::vector<uchar> frameOf(PixelLayout layout, QSize size, int padding, uchar r, uchar g, uchar b) {
  const int stride = size.width() * 4 + padding;
  std::vector<uchar> pixels(size_t(stride) * size.height(), 0xee);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      uchar* p = pixels.data() + y * stride + x * 4;
      switch (layout) {
        case PixelLayout::BGRx: case PixelLayout::BGRA: p[0] = b; p[1] = g; p[2] = r; p[3] = 0xff; break;
        case PixelLayout::RGBx: case PixelLayout::RGBA: p[0] = r; p[1] = g; p[2] = b; p[3] = 0xff; break;
        case PixelLayout::xRGB: case PixelLayout::ARGB: p[0] = 0xff; p[1] = r; p[2] = g; p[3] = b; break;
        case PixelLayout::xBGR: case PixelLayout::ABGR: p[0] = 0xff; p[1] = b; p[2] = g; p[3] = r; break;
      }
    }
  return pixels;
}

struct LayoutCase {
  PixelLayout layout;
  PageFormat format;
};

class EveryLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(EveryLayout, ReachesThePageInAFormatItTakesWithItsColourAndNoPadding) {
  const QSize size(5, 3);
  const auto pixels = frameOf(GetParam().layout, size, 12, 0x11, 0x22, 0x33);
  const QByteArray packet =
      pack({pixels.data(), size, size.width() * 4 + 12, GetParam().layout, {}}, qsizetype(pixels.size()), {}, 7, 1234us);
  ASSERT_EQ(packet.size(), kHeaderBytes + 5 * 3 * 4);
  EXPECT_EQ(word(packet, Magic), kMagic);
  EXPECT_EQ(word(packet, Sequence), 7u);
  EXPECT_EQ(word(packet, Width), 5u);
  EXPECT_EQ(word(packet, Height), 3u);
  EXPECT_EQ(word(packet, Format), quint32(GetParam().format));
  EXPECT_EQ(word(packet, Flags), 0u);
  EXPECT_EQ(word(packet, TimestampLow), 1234u);
  const bool bgr = GetParam().format == PageFormat::BGRX;
  // Every pixel, the last of each row too (where a moved layout's padding lands).
  for (int i = 0; i < 15; ++i) {
    const auto* p = reinterpret_cast<const uchar*>(packet.constData()) + kHeaderBytes + i * 4;
    EXPECT_EQ(p[0], bgr ? 0x33 : 0x11) << i;
    EXPECT_EQ(p[1], 0x22) << i;
    EXPECT_EQ(p[2], bgr ? 0x11 : 0x33) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, EveryLayout,
    ::testing::Values(LayoutCase{PixelLayout::BGRx, PageFormat::BGRX}, LayoutCase{PixelLayout::RGBx, PageFormat::RGBX},
                      LayoutCase{PixelLayout::BGRA, PageFormat::BGRX}, LayoutCase{PixelLayout::RGBA, PageFormat::RGBX},
                      LayoutCase{PixelLayout::xRGB, PageFormat::RGBX}, LayoutCase{PixelLayout::xBGR, PageFormat::BGRX},
                      LayoutCase{PixelLayout::ARGB, PageFormat::RGBX}, LayoutCase{PixelLayout::ABGR, PageFormat::BGRX}));

TEST(ScreenFrames, ACropSendsOnlyThePartThatShowsTheSource) {
  const QSize size(8, 6);
  auto pixels = frameOf(PixelLayout::BGRx, size, 0, 0, 0, 0);
  // The source's part, drawn white, inside black.
  for (int y = 2; y < 5; ++y)
    for (int x = 3; x < 7; ++x) std::fill_n(pixels.data() + (y * 8 + x) * 4, 3, uchar(0xff));
  const QByteArray packet = pack({pixels.data(), size, 32, PixelLayout::BGRx, QRect(3, 2, 4, 3)},
                                 qsizetype(pixels.size()), {}, 1, 0us);
  ASSERT_EQ(word(packet, Width), 4u);
  ASSERT_EQ(word(packet, Height), 3u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(uchar(packet[kHeaderBytes + i * 4]), 0xff) << i;
}

TEST(ScreenFrames, TheLimitThePageGaveScalesDownKeepingProportions) {
  EXPECT_EQ(fittedSize({1920, 1080}, {1280, 1280}), QSize(1280, 720));
  EXPECT_EQ(fittedSize({1920, 1080}, {0, 540}), QSize(960, 540));
  EXPECT_EQ(fittedSize({1920, 1080}, {3840, 2160}), QSize(1920, 1080));
  EXPECT_EQ(fittedSize({1920, 1080}, {}), QSize(1920, 1080));
  const QSize size(64, 36);
  const auto pixels = frameOf(PixelLayout::xRGB, size, 0, 0xc0, 0xff, 0xee);
  const QByteArray packet = pack({pixels.data(), size, 256, PixelLayout::xRGB, {}}, qsizetype(pixels.size()), {32, 32}, 1, 0us);
  ASSERT_EQ(packet.size(), kHeaderBytes + 32 * 18 * 4);
  EXPECT_EQ(word(packet, Format), quint32(PageFormat::RGBX));
  const auto* middle = reinterpret_cast<const uchar*>(packet.constData()) + kHeaderBytes + (9 * 32 + 16) * 4;
  EXPECT_EQ(middle[0], 0xc0);
  EXPECT_EQ(middle[1], 0xff);
  EXPECT_EQ(middle[2], 0xee);
}

TEST(ScreenFrames, AFrameThatDoesNotFitItsMemoryIsNotSent) {
  const QSize size(4, 4);
  const auto pixels = frameOf(PixelLayout::BGRx, size, 0, 1, 2, 3);
  const qsizetype bytes = qsizetype(pixels.size());
  EXPECT_TRUE(pack({pixels.data(), size, 16, PixelLayout::BGRx, {}}, bytes, {}, 1, 0us).size() > 0);
  EXPECT_TRUE(pack({pixels.data(), size, 12, PixelLayout::BGRx, {}}, bytes, {}, 1, 0us).isEmpty()) << "stride < row";
  EXPECT_TRUE(pack({pixels.data(), size, 20, PixelLayout::BGRx, {}}, bytes, {}, 1, 0us).isEmpty()) << "beyond the buffer";
  EXPECT_TRUE(pack({pixels.data(), size, 16, PixelLayout::BGRx, {}}, bytes - 1, {}, 1, 0us).isEmpty());
  EXPECT_TRUE(pack({pixels.data(), size, 16, PixelLayout::BGRx, QRect(10, 10, 2, 2)}, bytes, {}, 1, 0us).isEmpty());
  EXPECT_TRUE(pack({nullptr, size, 16, PixelLayout::BGRx, {}}, bytes, {}, 1, 0us).isEmpty());
  EXPECT_TRUE(pack({pixels.data(), {0, 4}, 16, PixelLayout::BGRx, {}}, bytes, {}, 1, 0us).isEmpty());
  // A crop reaching past the frame is cut to it.
  const QByteArray cut = pack({pixels.data(), size, 16, PixelLayout::BGRx, QRect(2, 2, 10, 10)}, bytes, {}, 1, 0us);
  EXPECT_EQ(word(cut, Width), 2u);
  EXPECT_EQ(word(cut, Height), 2u);
}

TEST(ScreenFrames, AFrameSentAgainKeepsItsPixelsWithANewTime) {
  const QSize size(2, 2);
  const auto pixels = frameOf(PixelLayout::BGRx, size, 0, 1, 2, 3);
  const QByteArray first = pack({pixels.data(), size, 8, PixelLayout::BGRx, {}}, 16, {}, 5, 10us);
  const QByteArray again = restamped(first, std::chrono::microseconds(0x1'0000'0002));
  EXPECT_EQ(word(again, Sequence), 5u);
  EXPECT_EQ(word(again, TimestampLow), 2u);
  EXPECT_EQ(word(again, TimestampHigh), 1u);
  EXPECT_EQ(again.mid(kHeaderBytes), first.mid(kHeaderBytes));
  EXPECT_EQ(word(first, TimestampLow), 10u) << "the frame kept was changed";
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
  const auto start = std::chrono::steady_clock::time_point{} + 100s;
  const auto period = std::chrono::microseconds(std::lround(1e6 / sourceRate));
  int admitted = 0;
  for (int i = 0; i < int(sourceRate * 10); ++i)
    admitted += limit.admit(start + i * period + ((i % 2) ? jitter : -jitter)) ? 1 : 0;
  return admitted;
}

TEST(ScreenFrames, TheRateThePageAskedForIsKeptEvenWhenTheSourceJitters) {
  struct Case {
    double page, source;
    std::chrono::microseconds jitter;
    int expected;
  } cases[] = {{30, 60, 0us, 300}, {30, 60, 2ms, 300}, {30, 30, 3ms, 300}, {30, 24, 0us, 240},
               {10, 60, 0us, 100}, {60, 60, 1ms, 600}};
  for (const Case& c : cases)
    EXPECT_NEAR(admittedInTenSeconds(c.page, c.source, c.jitter), c.expected, 1)
        << c.page << " fps asked, " << c.source << " sent";
  // A source that pauses starts the count again: its next frame goes at once.
  RateLimit limit(30);
  const auto t = std::chrono::steady_clock::time_point{} + 100s;
  EXPECT_TRUE(limit.admit(t));
  EXPECT_TRUE(limit.admit(t + 5s));
  EXPECT_FALSE(limit.admit(t + 5s + 10ms));
}

TEST(ScreenFrames, OnlyTheSharingPagesOwnOriginMayFetchFrames) {
  const QUrl page(QStringLiteral("https://meet.korvel.ru"));
  const QString secret = newSecret();
  const QUrl address = frameAddress(secret);
  QUrl next = address;
  next.setQuery(QStringLiteral("after=41"));
  const auto request = readRequest(next, "GET", page, page);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->secret, secret);
  EXPECT_EQ(request->after, 41u);
  EXPECT_TRUE(readRequest(address, "GET", QUrl(QStringLiteral("https://MEET.korvel.ru")), page));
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
  EXPECT_FALSE(readRequest(address, "GET", page, QUrl())) << "no page shares";
}

TEST(ScreenFrames, SecretsAreNewEachTimeAndComparedWhole) {
  const QString a = newSecret();
  EXPECT_EQ(a.size(), 64);
  EXPECT_NE(a, newSecret());
  EXPECT_TRUE(sameSecret(a, a));
  EXPECT_FALSE(sameSecret(a, a.left(63)));
  EXPECT_FALSE(sameSecret(a, QString(a).replace(0, 1, a[0] == QLatin1Char('0') ? "1" : "0")));
  EXPECT_FALSE(sameSecret(QString(), QString()));
}

}  // namespace
}  // namespace plugins::qt::screen_frames
