#pragma once
// The loading overlay: an opaque near-black area with a progress ring and
// the text "Загрузка... N%" in its centre.

#include <QWidget>

class QLabel;
class QTimer;

namespace app {

// The overlay's text for a progress fraction: the percentage truncated toward zero.
QString loadingText(double progress);
// The ring shows the fraction only once some progress was reported.
bool isDeterminate(double progress);

class ProgressRing : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressRing(QWidget* parent = nullptr);
  void setProgress(double progress);
  double progress() const { return progress_; }
  bool spinning() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void updateSpinner();
  double progress_ = 0;
  int angle_ = 0;
  QTimer* spinTimer_;
};

class LoadingOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit LoadingOverlay(QWidget* parent = nullptr);
  void setProgress(double progress);
  QString text() const;
  const ProgressRing* ring() const { return ring_; }
  // The focus goes to the ring, which a screen reader reads as the load's progress.
  void takeFocus();

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  ProgressRing* ring_;
  QLabel* label_;
  bool wantsFocus_ = false;
};

}  // namespace app
