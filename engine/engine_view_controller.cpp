/*
 * Builds the engine's view, joins it with the messenger pair and the plug-in table, and starts the
 * UI library from a queued call. Plug-ins reach these through a registrar, the UI layer through
 * the Engine pointer passed to the entry function. The two sides get opposite ends of one
 * messenger pair but share the view and the table.
 */
#include "engine/engine_view_controller.h"

#include "korvel/config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

namespace engine {

class EngineViewController::Registrar : public PluginRegistrar {
 public:
  explicit Registrar(EngineViewController& owner) : owner_(owner) {}
  BinaryMessenger& messenger() override { return owner_.hostMessenger(); }
  QWidget* view() override { return owner_.view(); }
  void publish(const char* key, std::shared_ptr<void> plugin) override {
    owner_.plugins_.publish(key, std::move(plugin));
  }

 private:
  EngineViewController& owner_;
};

EngineViewController::EngineViewController(QString libraryPath, LogFunction log)
    : libraryPath_(std::move(libraryPath)), log_(std::move(log)), view_(new QWidget) {
  view_->setObjectName(QStringLiteral("engineView"));
  auto* layout = new QVBoxLayout(view_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QMetaObject::invokeMethod(this, &EngineViewController::runApp, Qt::QueuedConnection);
}

// Deleting the view in the body means the messenger, plug-ins and registrars, which are members,
// still exist while the widgets go. If the view's parent has already deleted it, the QPointer is
// null and the delete does nothing.
EngineViewController::~EngineViewController() {
  // The UI layer's widgets live under the view: destroy them while the
  // library's code is still mapped. The library itself stays loaded until
  // the process ends, as objects it created may still be queued.
  delete view_.data();
}

QWidget* EngineViewController::view() { return view_; }
BinaryMessenger& EngineViewController::hostMessenger() { return messengers_.hostEnd(); }
BinaryMessenger& EngineViewController::messenger() { return messengers_.uiEnd(); }
std::shared_ptr<void> EngineViewController::plugin(const char* key) const { return plugins_.find(key); }

PluginRegistrar& EngineViewController::registrarForPlugin(const QString& pluginKey) {
  // Made on the first request for a key; asking again with that key returns the same object.
  auto& slot = registrars_[pluginKey];
  if (!slot) slot = std::make_unique<Registrar>(*this);
  return *slot;
}

QString EngineViewController::defaultLibraryPath() {
  const QDir programDir(QCoreApplication::applicationDirPath());
  const QString besideProgram = programDir.filePath(QString::fromLatin1(korvel::config::kAppLibraryName));
  // A library beside the program wins. The installed path is returned without a check, so a
  // missing file shows up only in runApp.
  if (QFileInfo::exists(besideProgram)) return besideProgram;
  return QDir::cleanPath(programDir.filePath(QString::fromLatin1(korvel::config::kAppLibraryRelativeDir) +
                                             QLatin1Char('/') +
                                             QString::fromLatin1(korvel::config::kAppLibraryName)));
}

void EngineViewController::runApp() {
  library_.setFileName(libraryPath_);
  // A failed load and a missing symbol both leave entry null and share the error path below.
  auto entry = library_.load() ? reinterpret_cast<AppEntryFunction>(library_.resolve(kAppEntrySymbol)) : nullptr;
  if (!entry) {
    log_(QStringLiteral("Cannot start the UI library: ") + library_.errorString(), common::LogLevel::Error);
    emit appStarted(false);
    return;
  }
  const bool ok = entry(this);
  emit appStarted(ok);
}

void EngineViewController::writeLog(common::LogLevel level, const QString& line) {
  if (log_) log_(line, level);
}

}  // namespace engine
