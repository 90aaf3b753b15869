#pragma once
// The engine's view controller: owns the engine's view and messenger, serves
// as the plug-in registry, loads the UI library and runs its entry function.
//
// The entry function runs on a later turn of the event loop, so whoever
// created the controller can register plug-ins and install its channel
// handlers before the UI layer starts.

#include "engine/binary_messenger.h"
#include "engine/plugin_registry.h"

#include <QLibrary>
#include <QObject>
#include <QPointer>

#include <functional>

namespace engine {

// The UI library exports this C function. It returns false when the UI layer
// could not start; it never lets an exception out.
using AppEntryFunction = bool (*)(Engine* engine);
inline constexpr char kAppEntrySymbol[] = "korvel_meet_app_main";

class EngineViewController : public QObject, public PluginRegistry, private Engine {
  Q_OBJECT
 public:
  using LogFunction = std::function<void(const QString&, common::LogLevel)>;

  // Loads the UI library from `libraryPath` and schedules its entry.
  EngineViewController(QString libraryPath, LogFunction log);
  ~EngineViewController() override;

  // The view the UI layer draws in; the window that shows it takes ownership.
  QWidget* view() override;
  BinaryMessenger& hostMessenger();
  // What the UI layer is given (tests use it to stand in for the UI layer).
  Engine& engine() { return *this; }

  PluginRegistrar& registrarForPlugin(const QString& pluginKey) override;

  // The UI library's path as installed, or beside the program in a build tree.
  static QString defaultLibraryPath();

 signals:
  void appStarted(bool ok);

 private:
  class Registrar;
  BinaryMessenger& messenger() override;
  std::shared_ptr<void> plugin(const char* key) const override;
  void writeLog(common::LogLevel level, const QString& line) override;
  void runApp();

  QString libraryPath_;
  LogFunction log_;
  QPointer<QWidget> view_;
  MessengerPair messengers_;
  PluginTable plugins_;
  std::map<QString, std::unique_ptr<Registrar>> registrars_;
  QLibrary library_;
};

}  // namespace engine
