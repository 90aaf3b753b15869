/*
 * Receives the video of one PipeWire node on PipeWire's own thread and hands it to the main thread
 * as packed frames. start() sets up the connection under the loop's lock; after that the
 * negotiated format decides how read() sees a buffer, and deliver() stores the packed result for
 * takeFrame(). mutex_ guards what the two threads share: the waiting frame, its changes, the frame
 * taken last and the size. Two atomics decide whether frameReady and ended still need to be
 * emitted. stop() has to run off PipeWire's thread, since it waits for that thread to finish.
 */
#include "plugins/webview/qt/pipewire_screen_stream.h"

#include <QMutexLocker>

#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

namespace plugins::qt {
namespace {

using screen_frames::PixelLayout;

// Without a layout from here read() drops the buffer, so this switch has to cover each format
// formatsOffered() lists.
std::optional<PixelLayout> layoutOf(uint32_t format) {
  switch (format) {
    case SPA_VIDEO_FORMAT_BGRx: return PixelLayout::BGRx;
    case SPA_VIDEO_FORMAT_RGBx: return PixelLayout::RGBx;
    case SPA_VIDEO_FORMAT_BGRA: return PixelLayout::BGRA;
    case SPA_VIDEO_FORMAT_RGBA: return PixelLayout::RGBA;
    case SPA_VIDEO_FORMAT_xRGB: return PixelLayout::xRGB;
    case SPA_VIDEO_FORMAT_xBGR: return PixelLayout::xBGR;
    case SPA_VIDEO_FORMAT_ARGB: return PixelLayout::ARGB;
    case SPA_VIDEO_FORMAT_ABGR: return PixelLayout::ABGR;
    default: return std::nullopt;
  }
}

// What the stream offers to take: every 32-bit layout compositors send, any
// size, any rate (a compositor may send a frame only when the screen changes).
const spa_pod* formatsOffered(spa_pod_builder* builder) {
  spa_rectangle size{1920, 1080}, smallest{1, 1}, largest{16384, 16384};
  spa_fraction rate{30, 1}, slowest{0, 1}, fastest{240, 1};
  // The enum counts 9 values for eight formats, because BGRx stands first as the default and again
  // as an alternative. The pod is written into the builder's buffer, which therefore has to last
  // until pw_stream_connect() has been called.
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx,
                             SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_xBGR,
                             SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_ABGR),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest), SPA_FORMAT_VIDEO_framerate,
      SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));
}

}  // namespace

// PipeWire's side: every member is touched on PipeWire's thread, or under its lock.
struct PipeWireScreenStream::PipeWire {
  PipeWireScreenStream* owner = nullptr;
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_registry* registry = nullptr;
  pw_stream* stream = nullptr;
  spa_hook coreListener{};
  spa_hook registryListener{};
  spa_hook streamListener{};
  quint32 node = 0;
  std::optional<PixelLayout> layout;
  QSize size;
  screen_frames::RateLimit rate{30};
  QSize limit;
  // Set at the first STREAMING state and never cleared, so the unconnected state a stream has
  // before it runs does not count as an end.
  bool streaming = false;
  // Number of the last packet delivered. The first gets 1, because 0 means no frame to takeFrame()
  // and repeatFrame().
  quint32 sequence = 0;
  std::chrono::steady_clock::time_point started;

  static void onCoreError(void* data, uint32_t id, int, int res, const char* message) {
    auto* self = static_cast<PipeWire*>(data);
    // Errors on other objects are not taken as the end of the connection.
    if (id == PW_ID_CORE)
      self->owner->end(QStringLiteral("the PipeWire connection failed: %1 (%2)")
                           .arg(QString::fromUtf8(message ? message : ""), QString::fromUtf8(spa_strerror(res))));
  }

  static void onGlobalRemoved(void* data, uint32_t id) {
    auto* self = static_cast<PipeWire*>(data);
    if (id == self->node) self->owner->end(QStringLiteral("the desktop's PipeWire node went"));
  }

  static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* self = static_cast<PipeWire*>(data);
    if (state == PW_STREAM_STATE_STREAMING) self->streaming = true;
    if (state == PW_STREAM_STATE_ERROR)
      self->owner->end(QStringLiteral("the PipeWire stream failed: ") + QString::fromUtf8(error ? error : ""));
    else if (state == PW_STREAM_STATE_UNCONNECTED && self->streaming)
      self->owner->end(QStringLiteral("the PipeWire stream was disconnected"));
  }

  static void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* self = static_cast<PipeWire*>(data);
    if (id != SPA_PARAM_Format || !param) return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    self->layout = layoutOf(info.format);
    self->size = QSize(int(info.size.width), int(info.size.height));
    // Shared memory, mapped for us; the part of the buffer that shows the source.
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[2];
    // dataType is a mask with one bit per memory type. Only memory that can be mapped is asked
    // for, as read() needs a plain pointer to the pixels.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
    pw_stream_update_params(self->stream, params, 2);
  }

  static void onProcess(void* data) {
    auto* self = static_cast<PipeWire*>(data);
    // The newest buffer; older ones go back at once.
    pw_buffer* newest = nullptr;
    // With A, B and C waiting, A and B are queued back unread and C is kept, so a slow pass costs
    // old frames and not delay.
    while (pw_buffer* next = pw_stream_dequeue_buffer(self->stream)) {
      if (newest) pw_stream_queue_buffer(self->stream, newest);
      newest = next;
    }
    if (!newest) return;
    self->read(newest->buffer);
    // Given back only after read() has packed the pixels, since the producer may write into the
    // buffer again from here on.
    pw_stream_queue_buffer(self->stream, newest);
  }

  void read(spa_buffer* buffer) {
    if (!layout || buffer->n_datas < 1) return;
    const spa_data& plane = buffer->datas[0];
    if (!plane.data || !plane.chunk || plane.chunk->size == 0 || (plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
      return;
    const auto now = std::chrono::steady_clock::now();
    if (!rate.admit(now)) return;
    screen_frames::FrameView frame;
    // Capped so the length left for pack() cannot go below zero: with maxsize 4096 and offset 5000
    // it is 4096 - 4096 = 0.
    const uint32_t offset = std::min(plane.chunk->offset, plane.maxsize);
    frame.pixels = static_cast<const uchar*>(plane.data) + offset;
    frame.size = size;
    // Where the chunk names no positive stride, rows are taken as tightly packed at 4 bytes a
    // pixel: 1920 wide gives 7680.
    frame.stride = plane.chunk->stride > 0 ? plane.chunk->stride : size.width() * 4;
    frame.layout = *layout;
    // A buffer can be larger than the shared window; a valid crop region names the part in use.
    // Without one frame.crop stays empty and the whole size counts.
    if (auto* region = static_cast<spa_meta_region*>(
            spa_buffer_find_meta_data(buffer, SPA_META_VideoCrop, sizeof(spa_meta_region))))
      if (spa_meta_region_is_valid(region))
        frame.crop = QRect(region->region.position.x, region->region.position.y, int(region->region.size.width),
                           int(region->region.size.height));
    const auto timestamp = std::chrono::duration_cast<std::chrono::microseconds>(now - started);
    QByteArray packet = screen_frames::pack(frame, qsizetype(plane.maxsize) - offset, limit, sequence + 1, timestamp);
    if (packet.isEmpty()) return;
    ++sequence;
    owner->deliver(std::move(packet),
                   screen_frames::fittedSize(frame.crop.isEmpty() ? size : frame.crop.size(), limit));
  }
};

PipeWireScreenStream::PipeWireScreenStream(Options options, QObject* parent) : QObject(parent), options_(options) {}

PipeWireScreenStream::~PipeWireScreenStream() { stop(); }

bool PipeWireScreenStream::start(int remoteFd, quint32 node, QString* error) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
  auto pw = std::make_unique<PipeWire>();
  pw->owner = this;
  pw->node = node;
  pw->limit = options_.limit;
  // The same zero point repeatFrame() uses, so new and repeated frames are stamped on one clock.
  pw->started = started_;
  pw->rate = screen_frames::RateLimit(options_.framesPerSecond);
  pw->loop = pw_thread_loop_new("korvel-screen", nullptr);
  if (!pw->loop) {
    *error = QStringLiteral("PipeWire's thread could not be made");
    return false;
  }
  pw->context = pw_context_new(pw_thread_loop_get_loop(pw->loop), nullptr, 0);
  // A copy numbered 3 or higher, clear of the standard streams, and closed on exec. It belongs to
  // this function until pw_context_connect_fd() takes it over.
  const int fd = fcntl(remoteFd, F_DUPFD_CLOEXEC, 3);
  if (!pw->context || fd < 0 || pw_thread_loop_start(pw->loop) < 0) {
    if (fd >= 0) ::close(fd);
    if (pw->context) pw_context_destroy(pw->context);
    pw_thread_loop_destroy(pw->loop);
    *error = QStringLiteral("PipeWire could not be started");
    return false;
  }
  // The thread already runs. Holding its lock keeps callbacks out until the listeners are in
  // place.
  pw_thread_loop_lock(pw->loop);
  pw->core = pw_context_connect_fd(pw->context, fd, nullptr, 0);
  if (!pw->core) {
    // Unlocked before the stop, which waits for a thread that needs this lock to finish. The
    // descriptor is not closed here: PipeWire closes it when the connect fails.
    pw_thread_loop_unlock(pw->loop);
    pw_thread_loop_stop(pw->loop);
    pw_context_destroy(pw->context);
    pw_thread_loop_destroy(pw->loop);
    *error = QStringLiteral("the portal's PipeWire connection could not be used");
    return false;
  }
  static const pw_core_events coreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = &PipeWire::onCoreError;
    return events;
  }();
  pw_core_add_listener(pw->core, &pw->coreListener, &coreEvents, pw.get());
  static const pw_registry_events registryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global_remove = &PipeWire::onGlobalRemoved;
    return events;
  }();
  pw->registry = pw_core_get_registry(pw->core, PW_VERSION_REGISTRY, 0);
  pw_registry_add_listener(pw->registry, &pw->registryListener, &registryEvents, pw.get());
  // Named a capture of the screen: a session manager ends a stream that names no media.
  pw->stream = pw_stream_new(pw->core, "korvel-meet screen",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                               PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  static const pw_stream_events streamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = &PipeWire::onStateChanged;
    events.param_changed = &PipeWire::onParamChanged;
    events.process = &PipeWire::onProcess;
    return events;
  }();
  pw_stream_add_listener(pw->stream, &pw->streamListener, &streamEvents, pw.get());
  uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  const spa_pod* params[] = {formatsOffered(&builder)};
  const int connected =
      pw_stream_connect(pw->stream, PW_DIRECTION_INPUT, node,
                        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
  pw_thread_loop_unlock(pw->loop);
  // Callbacks may already run by now. They hold the struct's address, which moving the unique_ptr
  // does not change. Moved before the check so that stop() can clear up a failed connect.
  pw_ = std::move(pw);
  if (connected < 0) {
    *error = QStringLiteral("the stream could not connect to node %1: %2")
                 .arg(node)
                 .arg(QString::fromUtf8(spa_strerror(connected)));
    stop();
    return false;
  }
  return true;
}

void PipeWireScreenStream::stop() {
  if (!pw_) return;
  // Set before anything is torn down: destroying the stream can itself report a state change, and
  // end() must then stay silent.
  ended_ = true;
  // Stopped first: no callback runs while the rest goes.
  pw_thread_loop_stop(pw_->loop);
  if (pw_->stream) pw_stream_destroy(pw_->stream);
  if (pw_->registry) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(pw_->registry));
  if (pw_->core) pw_core_disconnect(pw_->core);
  pw_context_destroy(pw_->context);
  pw_thread_loop_destroy(pw_->loop);
  pw_.reset();
  // Locked only once the thread has stopped. Held during pw_thread_loop_stop(), it could block a
  // deliver() that the stop waits for.
  QMutexLocker lock(&mutex_);
  latest_.reset();
}

void PipeWireScreenStream::deliver(QByteArray packet, QSize size) {
  QByteArray base;
  {
    QMutexLocker lock(&mutex_);
    if (lastTaken_) base = *lastTaken_;
  }
  // Compared here, on PipeWire's thread, outside the lock: the page's frame
  // changes only when it takes this one, which is then told apart by its base.
  QByteArray changes = screen_frames::partialPacket(base, packet);
  {
    QMutexLocker lock(&mutex_);
    latest_ = std::move(packet);
    latestChanges_ = std::move(changes);
    size_ = size;
  }
  // Frames 6, 7 and 8 arriving before a take give one signal, for 6, and the taker gets 8.
  if (!announced_.exchange(true)) emit frameReady();
}

std::optional<QByteArray> PipeWireScreenStream::takeFrame(quint32 after) {
  QMutexLocker lock(&mutex_);
  // Cleared even when nothing waits, so the next deliver() signals again.
  announced_ = false;
  if (!latest_) return std::nullopt;
  const quint32 holds = lastTaken_ ? screen_frames::sequenceOf(*lastTaken_) : 0;
  // Changes are sent only if the page, this object and the changes agree on the base. The page has
  // 5 and 7 waits with changes against 5: the changes go. Had 6 been taken while 7 was being
  // compared with 5, holds is 6, the base is 5, and 7 goes whole.
  QByteArray sent =
      after != 0 && after == holds && !latestChanges_.isEmpty() && screen_frames::baseOf(latestChanges_) == holds
          ? std::exchange(latestChanges_, {})
          : *latest_;
  // The whole packet is kept even when only changes were sent, because the next partialPacket()
  // has to compare against a complete frame.
  lastTaken_ = std::exchange(latest_, std::nullopt);
  latestChanges_.clear();
  return sent;
}

std::optional<QByteArray> PipeWireScreenStream::repeatFrame(quint32 after) {
  QMutexLocker lock(&mutex_);
  if (!lastTaken_) return std::nullopt;
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_);
  // The page that has it gets it again as "nothing changed".
  const bool held = after != 0 && after == screen_frames::sequenceOf(*lastTaken_);
  return screen_frames::restamped(held ? screen_frames::partialPacket(*lastTaken_, *lastTaken_) : *lastTaken_, now);
}

QSize PipeWireScreenStream::frameSize() const {
  QMutexLocker lock(&mutex_);
  return size_;
}

void PipeWireScreenStream::end(const QString& reason) {
  // One break may be reported in several ways, such as a core error and then a stream error; the
  // exchange lets the first reason through.
  if (!ended_.exchange(true)) emit ended(reason);
}

}  // namespace plugins::qt
