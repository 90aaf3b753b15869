#pragma once
// The engine's plug-in registry. A plug-in registers under its own key and
// publishes the interface the UI layer calls; the UI layer finds it by that
// interface's key (each plug-in interface declares `static constexpr char kKey[]`).

#include "engine/binary_messenger.h"
#include "common/log_level.h"

#include <QString>
#include <QWidget>

#include <map>
#include <memory>

namespace engine {

class PluginRegistrar {
 public:
  virtual ~PluginRegistrar() = default;
  virtual BinaryMessenger& messenger() = 0;
  // The engine's view: parent for anything a plug-in draws.
  virtual QWidget* view() = 0;
  virtual void publish(const char* key, std::shared_ptr<void> plugin) = 0;

  template <typename Interface>
  void publish(std::shared_ptr<Interface> plugin) {
    publish(Interface::kKey, std::static_pointer_cast<void>(std::move(plugin)));
  }
};

class PluginRegistry {
 public:
  virtual ~PluginRegistry() = default;
  virtual PluginRegistrar& registrarForPlugin(const QString& pluginKey) = 0;
};

// What the UI layer receives from the engine: its end of the messenger, the
// view to draw in, and the published plug-ins.
class Engine {
 public:
  virtual ~Engine() = default;
  virtual BinaryMessenger& messenger() = 0;
  virtual QWidget* view() = 0;
  virtual std::shared_ptr<void> plugin(const char* key) const = 0;
  // Writes a line of the UI layer to the program's log (the system log).
  virtual void writeLog(common::LogLevel level, const QString& line) = 0;

  // Null when no such plug-in is registered.
  template <typename Interface>
  std::shared_ptr<Interface> plugin() const {
    return std::static_pointer_cast<Interface>(plugin(Interface::kKey));
  }
};

// Published plug-ins by key, shared by the registry and the engine.
class PluginTable {
 public:
  void publish(const char* key, std::shared_ptr<void> plugin) { plugins_[key] = std::move(plugin); }
  std::shared_ptr<void> find(const char* key) const {
    const auto it = plugins_.find(key);
    return it == plugins_.end() ? nullptr : it->second;
  }

 private:
  std::map<QString, std::shared_ptr<void>> plugins_;
};

}  // namespace engine
