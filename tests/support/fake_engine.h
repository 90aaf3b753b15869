/*
 * Gives UI code an engine whose two messenger ends live in one object: the code under test talks
 * through the UI end, and the test listens and answers at the host end. Log lines and published
 * plug-ins stay in memory for the test to look at.
 */
#pragma once
// An engine for UI-layer tests: a real messenger pair, a view, and plug-ins
// the test publishes.

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"

#include <QVBoxLayout>
#include <QWidget>

namespace testing_support {

class FakeEngine : public engine::Engine {
 public:
  FakeEngine() : view_(new QWidget) {
    auto* layout = new QVBoxLayout(view_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view_->resize(1000, 700);
  }

  engine::BinaryMessenger& messenger() override { return pair_.uiEnd(); }
  QWidget* view() override { return view_.get(); }
  std::shared_ptr<void> plugin(const char* key) const override { return plugins_.find(key); }
  void writeLog(common::LogLevel, const QString& line) override { logged.append(line); }
  QStringList logged;

  template <typename Interface>
  void publish(std::shared_ptr<Interface> plugin) {
    // Stored under the interface's own key, so plugin() finds it only when asked with that same
    // key.
    plugins_.publish(Interface::kKey, std::move(plugin));
  }
  engine::BinaryMessenger& hostEnd() { return pair_.hostEnd(); }

 private:
  engine::MessengerPair pair_;
  std::unique_ptr<QWidget> view_;
  engine::PluginTable plugins_;
};

}  // namespace testing_support
