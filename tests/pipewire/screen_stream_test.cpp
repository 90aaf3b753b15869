// The program's reading of a shared screen from a real PipeWire (with
// WirePlumber linking streams, as on a desktop): a video source node made
// here sends frames in the layouts and strides compositors use, changes its
// size mid-way as a resized window does, outpaces a page that takes nothing,
// and goes away as a closed share's node does.
#include "plugins/webview/qt/pipewire_screen_stream.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

using testing_support::waitUntil;
using namespace plugins::qt;
using screen_frames::HeaderWord;

namespace {

quint32 word(const QByteArray& packet, int index) {
  return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(packet.constData()) + index * 4);
}

// A connection to the desktop's PipeWire, as the portal hands one over.
int connectToPipeWire() {
  const QByteArray path = qgetenv("XDG_RUNTIME_DIR") + "/pipewire-0";
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A screen as a compositor's portal offers it: a video source node that sends
// frames of one colour, in one layout, `padding` bytes after each row.
class TestScreen {
 public:
  TestScreen(spa_video_format format, QSize size, int padding, const uchar pixel[4])
      : format_(format), size_(size), padding_(padding) {
    std::memcpy(pixel_, pixel, 4);
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new("test-screen", nullptr);
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    pw_thread_loop_start(loop_);
    pw_thread_loop_lock(loop_);
    core_ = pw_context_connect(context_, nullptr, 0);
    stream_ = pw_stream_new(core_, "test screen",
                            pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                              PW_KEY_MEDIA_CATEGORY, "Source", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    static const pw_stream_events events = [] {
      pw_stream_events e{};
      e.version = PW_VERSION_STREAM_EVENTS;
      e.param_changed = &TestScreen::onParamChanged;
      e.process = &TestScreen::onProcess;
      return e;
    }();
    pw_stream_add_listener(stream_, &listener_, &events, this);
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[] = {formatOffered(&builder)};
    pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                      pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    pw_thread_loop_unlock(loop_);
  }
  ~TestScreen() { close(); }

  // The node's id, once PipeWire has made it.
  quint32 node() {
    quint32 id = PW_ID_ANY;
    waitUntil(
        [&] {
          pw_thread_loop_lock(loop_);
          id = pw_stream_get_node_id(stream_);
          pw_thread_loop_unlock(loop_);
          return id != PW_ID_ANY;
        },
        5000);
    return id;
  }
  // One frame, as a compositor sends one when the screen changes.
  void send() {
    pw_thread_loop_lock(loop_);
    if (stream_) pw_stream_trigger_process(stream_);
    pw_thread_loop_unlock(loop_);
  }
  // The source's size changes (a shared window resized): the format is offered again.
  void resize(QSize size) {
    pw_thread_loop_lock(loop_);
    size_ = size;
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[] = {formatOffered(&builder)};
    pw_stream_update_params(stream_, params, 1);
    pw_thread_loop_unlock(loop_);
  }
  void close() {
    if (!loop_) return;
    pw_thread_loop_stop(loop_);
    pw_stream_destroy(stream_);
    pw_core_disconnect(core_);
    pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
    loop_ = nullptr;
  }
  int sent() const { return sent_; }

 private:
  const spa_pod* formatOffered(spa_pod_builder* builder) {
    spa_rectangle size{uint32_t(size_.width()), uint32_t(size_.height())};
    spa_fraction rate{0, 1}, most{60, 1};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(format_),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate),
        SPA_FORMAT_VIDEO_maxFramerate, SPA_POD_Fraction(&most)));
  }
  static void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* self = static_cast<TestScreen*>(data);
    if (id != SPA_PARAM_Format || !param) return;
    const int stride = self->size_.width() * 4 + self->padding_;
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_Int(4),
        SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * self->size_.height()),
        SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))))};
    pw_stream_update_params(self->stream_, params, 1);
  }
  static void onProcess(void* data) {
    auto* self = static_cast<TestScreen*>(data);
    pw_buffer* b = pw_stream_dequeue_buffer(self->stream_);
    if (!b) return;
    spa_data& plane = b->buffer->datas[0];
    const int stride = self->size_.width() * 4 + self->padding_;
    if (plane.data && plane.maxsize >= uint32_t(stride * self->size_.height())) {
      auto* bytes = static_cast<uchar*>(plane.data);
      std::memset(bytes, 0xee, size_t(stride) * self->size_.height());
      for (int y = 0; y < self->size_.height(); ++y)
        for (int x = 0; x < self->size_.width(); ++x) std::memcpy(bytes + y * stride + x * 4, self->pixel_, 4);
      plane.chunk->offset = 0;
      plane.chunk->size = uint32_t(stride * self->size_.height());
      plane.chunk->stride = stride;
      ++self->sent_;
    }
    pw_stream_queue_buffer(self->stream_, b);
  }

  spa_video_format format_;
  QSize size_;
  int padding_;
  uchar pixel_[4];
  std::atomic<int> sent_{0};
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  spa_hook listener_{};
};

struct Reader {
  explicit Reader(PipeWireScreenStream::Options options = {}) : stream(options) {}
  bool start(TestScreen& screen) {
    const int fd = connectToPipeWire();
    QString error;
    const bool started = fd >= 0 && stream.start(fd, screen.node(), &error);
    if (fd >= 0) ::close(fd);
    EXPECT_TRUE(started) << error.toStdString();
    return started;
  }
  // The next frame, sending frames until one comes (the link takes a moment).
  std::optional<QByteArray> next(TestScreen& screen, int timeoutMs = 10000, quint32 after = 0) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
      screen.send();
      QTest::qWait(30);
      if (auto frame = stream.takeFrame(after)) return frame;
    }
    return std::nullopt;
  }
  PipeWireScreenStream stream;
};

const uchar kBgrx[4] = {0x33, 0x22, 0x11, 0x00};  // colour 0x112233 as blue, green, red, padding
const uchar kXrgb[4] = {0x00, 0x11, 0x22, 0x33};  // the same colour as padding, red, green, blue

TEST(PipeWireScreen, FramesOfEachLayoutAndStrideReachThePageWithTheirColour) {
  struct Case {
    spa_video_format format;
    const uchar* pixel;
    int padding;
  } cases[] = {
      {SPA_VIDEO_FORMAT_BGRx, kBgrx, 0}, {SPA_VIDEO_FORMAT_BGRx, kBgrx, 64}, {SPA_VIDEO_FORMAT_xRGB, kXrgb, 32}};
  for (const Case& c : cases) {
    TestScreen screen(c.format, QSize(320, 200), c.padding, c.pixel);
    Reader reader;
    ASSERT_TRUE(reader.start(screen));
    const auto frame = reader.next(screen);
    ASSERT_TRUE(frame) << "no frame came, padding " << c.padding;
    EXPECT_EQ(word(*frame, screen_frames::Width), 320u);
    EXPECT_EQ(word(*frame, screen_frames::Height), 200u);
    EXPECT_EQ(word(*frame, screen_frames::Format), quint32(screen_frames::PageFormat::I420));
    ASSERT_EQ(frame->size(), screen_frames::kHeaderBytes + 320 * 200 * 3 / 2);
    // Colour 0x112233 in BT.601 studio range: Y 42, U 138, V 119.
    const auto* yuv = reinterpret_cast<const uchar*>(frame->constData()) + screen_frames::kHeaderBytes;
    EXPECT_NEAR(yuv[320 * 200 - 1], 42, 2);
    EXPECT_NEAR(yuv[320 * 200], 138, 2);
    EXPECT_NEAR(yuv[320 * 200 * 5 / 4], 119, 2);
    EXPECT_EQ(reader.stream.frameSize(), QSize(320, 200));
  }
}

TEST(PipeWireScreen, AResizeMidWayGoesOnAtTheNewSize) {
  TestScreen screen(SPA_VIDEO_FORMAT_BGRx, QSize(320, 200), 0, kBgrx);
  Reader reader;
  QSignalSpy ended(&reader.stream, &PipeWireScreenStream::ended);
  ASSERT_TRUE(reader.start(screen));
  ASSERT_TRUE(reader.next(screen));
  screen.resize(QSize(640, 360));
  std::optional<QByteArray> frame;
  ASSERT_TRUE(waitUntil(
      [&] {
        frame = reader.next(screen, 200);
        return frame && word(*frame, screen_frames::Width) == 640u;
      },
      10000))
      << "the frames kept the old size";
  EXPECT_EQ(word(*frame, screen_frames::Height), 360u);
  EXPECT_EQ(frame->size(), screen_frames::kHeaderBytes + 640 * 360 * 3 / 2);
  EXPECT_EQ(reader.stream.frameSize(), QSize(640, 360));
  EXPECT_EQ(ended.count(), 0);
}

TEST(PipeWireScreen, APageThatTakesNothingHasOneFrameWaitingNeverMore) {
  TestScreen screen(SPA_VIDEO_FORMAT_BGRx, QSize(640, 360), 0, kBgrx);
  Reader reader(PipeWireScreenStream::Options{{}, 60});
  QSignalSpy ready(&reader.stream, &PipeWireScreenStream::frameReady);
  ASSERT_TRUE(reader.start(screen));
  const auto first = reader.next(screen);
  ASSERT_TRUE(first);
  ready.clear();
  // The screen goes on changing while the page takes nothing.
  for (int i = 0; i < 60; ++i) {
    screen.send();
    QTest::qWait(16);
  }
  ASSERT_GT(screen.sent(), 30);
  // Said once, one frame kept: the newest.
  EXPECT_EQ(ready.count(), 1);
  const auto kept = reader.stream.takeFrame();
  ASSERT_TRUE(kept);
  EXPECT_FALSE(reader.stream.takeFrame());
  EXPECT_GT(word(*kept, screen_frames::Sequence), word(*first, screen_frames::Sequence) + 10)
      << "the frame kept is not the newest";
}

TEST(PipeWireScreen, APageThatHasTheLastFrameGetsOnlyWhatChangedSinceAndOthersAWholeOne) {
  TestScreen screen(SPA_VIDEO_FORMAT_BGRx, QSize(640, 360), 0, kBgrx);
  Reader reader;
  ASSERT_TRUE(reader.start(screen));
  const auto first = reader.next(screen);
  ASSERT_TRUE(first);
  const quint32 held = screen_frames::sequenceOf(*first);
  // The same picture again: to the page that has the last frame, nothing changed.
  const auto same = reader.next(screen, 10000, held);
  ASSERT_TRUE(same);
  EXPECT_EQ(word(*same, screen_frames::Flags), screen_frames::kPartial);
  EXPECT_EQ(screen_frames::baseOf(*same), held);
  EXPECT_EQ(word(*same, 9), 0u) << "rectangles sent for a screen that did not change";
  // A page that has another one (or none) gets the whole frame.
  const auto whole = reader.next(screen, 10000, held);
  ASSERT_TRUE(whole);
  EXPECT_EQ(word(*whole, screen_frames::Flags), 0u);
  EXPECT_EQ(whole->size(), screen_frames::kHeaderBytes + 640 * 360 * 3 / 2);
  // Sent again after a still second: as nothing changed to the page that has it, whole to one that has not.
  const quint32 last = screen_frames::sequenceOf(*whole);
  EXPECT_EQ(word(*reader.stream.repeatFrame(last), screen_frames::Flags), screen_frames::kPartial);
  EXPECT_EQ(reader.stream.repeatFrame(0)->size(), whole->size());
}

TEST(PipeWireScreen, TheNodeGoingEndsTheStream) {
  auto screen = std::make_unique<TestScreen>(SPA_VIDEO_FORMAT_BGRx, QSize(320, 200), 0, kBgrx);
  Reader reader;
  QSignalSpy ended(&reader.stream, &PipeWireScreenStream::ended);
  ASSERT_TRUE(reader.start(*screen));
  ASSERT_TRUE(reader.next(*screen));
  screen.reset();
  ASSERT_TRUE(waitUntil([&] { return ended.count() > 0; }, 10000));
  EXPECT_EQ(ended.count(), 1);
  EXPECT_EQ(ended.first().first().toString(), QStringLiteral("the desktop's PipeWire node went"));
}

TEST(PipeWireScreen, ANodeThatIsNotThereEndsWithoutAFrame) {
  Reader reader;
  QSignalSpy ended(&reader.stream, &PipeWireScreenStream::ended);
  const int fd = connectToPipeWire();
  QString error;
  ASSERT_TRUE(reader.stream.start(fd, 987654, &error)) << error.toStdString();
  ::close(fd);
  QTest::qWait(1500);
  EXPECT_FALSE(reader.stream.takeFrame());
  reader.stream.stop();
}

}  // namespace
