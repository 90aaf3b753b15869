#include "platform/fake/fake_platform.h"

#include <algorithm>

namespace platform::fake {

void FakeWindow::setContent(QWidget* content) {
  delete content_;
  content_ = content;
  journal_.append(QStringLiteral("window.setContent"));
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
void FakeWindow::show() {
  closed = false;
  journal_.append(QStringLiteral("window.show"));
}
void FakeWindow::bringToFront(const QString& activationToken) {
  ++broughtToFront;
  closed = false;
  journal_.append(activationToken.isEmpty() ? QStringLiteral("window.bringToFront")
                                           : QStringLiteral("window.bringToFront ") + activationToken);
}

void FakeWindow::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (activationChanged_) activationChanged_(active);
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

void FakeApplication::terminate() {
  // Once: the delegate's leave is asked and the loop ends only the first time.
  if (terminated) return;
  terminated = true;
  journal.append(QStringLiteral("app.terminate"));
  if (delegate) delegate->applicationWillTerminate();
}

StatusItem* FakeApplication::createStatusItem() {
  journal.append(QStringLiteral("app.createStatusItem"));
  if (!hasTray) return nullptr;
  statusItem = std::make_unique<FakeStatusItem>(journal);
  statusItem->shownByHost = !trayHostLater;
  return statusItem.get();
}

std::optional<int> FakeApplication::addMonitor(bool local, FlagsChangedHandler handler) {
  journal.append(local ? QStringLiteral("app.addLocalMonitor") : QStringLiteral("app.addGlobalMonitor"));
  if (!local && !hasGlobalKeyboardMonitor) return std::nullopt;
  const int token = nextMonitorToken_++;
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

void FakeApplication::closeWindow(Window* window) {
  auto* fake = static_cast<FakeWindow*>(window);
  if (fake->closed) return;
  fake->closed = true;
  const bool lastClosed = std::all_of(windows_.begin(), windows_.end(), [](const auto& w) { return w->closed; });
  if (lastClosed && delegate && delegate->applicationShouldTerminateAfterLastWindowClosed()) terminate();
}

}  // namespace platform::fake
