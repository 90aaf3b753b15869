#pragma once
// The program's only screen: the embedded meeting page under a loading overlay.

#include <QWidget>

#include <memory>

namespace app {

class WebViewScreenState;

class WebViewScreen : public QWidget {
  Q_OBJECT
 public:
  explicit WebViewScreen(QWidget* parent = nullptr);
  ~WebViewScreen() override;

  WebViewScreenState& state() { return *state_; }

 private:
  std::unique_ptr<WebViewScreenState> state_;
};

}  // namespace app
