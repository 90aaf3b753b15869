#include "platform/fake/fake_platform.h"

namespace platform::fake {

void FakeWindow::setContent(QWidget* content) {
  delete content_;
  content_ = content;
  journal_.append(QStringLiteral("window.setContent"));
}
void FakeWindow::setTitlebarAppearsTransparent(bool t) {
  titlebarTransparent = t;
  journal_.append(QStringLiteral("window.setTitlebarAppearsTransparent"));
}
void FakeWindow::setMovableByWindowBackground(bool m) {
  movableByBackground = m;
  journal_.append(QStringLiteral("window.setMovableByWindowBackground"));
}
void FakeWindow::setDarkAppearance() {
  dark = true;
  journal_.append(QStringLiteral("window.setDarkAppearance"));
}
void FakeWindow::setClearBackground() {
  clearBackground = true;
  journal_.append(QStringLiteral("window.setClearBackground"));
}
void FakeWindow::setFrame(const Rect& frame, bool) {
  frame_ = frame;
  journal_.append(QStringLiteral("window.setFrame"));
}
void FakeWindow::show() { journal_.append(QStringLiteral("window.show")); }
void FakeWindow::makeKeyAndOrderFront(const QString& activationToken) {
  ++ordersToFront;
  journal_.append(activationToken.isEmpty() ? QStringLiteral("window.makeKeyAndOrderFront")
                                           : QStringLiteral("window.makeKeyAndOrderFront ") + activationToken);
}

Window* FakeApplication::createWindow() {
  windows_.push_back(std::make_unique<FakeWindow>(journal));
  return windows_.back().get();
}

std::vector<Window*> FakeApplication::windows() const {
  std::vector<Window*> list;
  for (const auto& w : windows_) list.push_back(w.get());
  return list;
}

void FakeApplication::setDarkAppearance() {
  dark = true;
  journal.append(QStringLiteral("app.setDarkAppearance"));
}

void FakeApplication::activateIgnoringOtherApps() { journal.append(QStringLiteral("app.activate")); }

void FakeApplication::terminate() {
  journal.append(QStringLiteral("app.terminate"));
  if (delegate) delegate->applicationWillTerminate();
  terminated = true;
}

StatusItem* FakeApplication::createStatusItem() {
  journal.append(QStringLiteral("app.createStatusItem"));
  if (!hasTray) return nullptr;
  statusItem = std::make_unique<FakeStatusItem>(journal);
  return statusItem.get();
}

std::optional<int> FakeApplication::addMonitor(bool local, FlagsChangedHandler handler) {
  journal.append(local ? QStringLiteral("app.addLocalMonitor") : QStringLiteral("app.addGlobalMonitor"));
  if (!hasKeyboardMonitors) return std::nullopt;
  const int token = int(monitors.size()) + 1;
  monitors[token] = {local, std::move(handler)};
  return token;
}

std::optional<int> FakeApplication::addGlobalMonitorForFlagsChanged(FlagsChangedHandler handler) {
  return addMonitor(false, std::move(handler));
}

std::optional<int> FakeApplication::addLocalMonitorForFlagsChanged(FlagsChangedHandler handler) {
  return addMonitor(true, std::move(handler));
}

void FakeApplication::removeMonitor(int token) {
  journal.append(QStringLiteral("app.removeMonitor %1").arg(token));
  monitors.erase(token);
}

void FakeApplication::changeModifiers(quint64 flags, bool local) {
  for (const auto& [token, monitor] : monitors)
    if (monitor.first == local) monitor.second(FlagsChangedEvent{flags});
}

void FakeApplication::runMainQueue() {
  while (!mainQueue.empty()) {
    auto task = std::move(mainQueue.front());
    mainQueue.pop_front();
    task();
  }
}

void FakeApplication::closeWindow(Window*) {
  if (delegate && delegate->applicationShouldTerminateAfterLastWindowClosed()) terminate();
}

}  // namespace platform::fake
