#pragma once
// One share of the screen through the desktop's ScreenCast portal
// (org.freedesktop.portal.ScreenCast): a session, the person's choice in the
// desktop's own chooser (a monitor or a window, the cursor drawn in where the
// portal offers that), and the PipeWire remote and node its frames come
// from. The session ends when this object goes, when close() is called, or
// when the desktop closes it (closedByDesktop). Main thread; the session bus.

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <variant>

namespace plugins::qt {

class ScreenCastPortal : public QObject {
  Q_OBJECT
 public:
  struct Chosen {
    QDBusUnixFileDescriptor remote;  // the PipeWire connection the portal opened for this program
    quint32 node = 0;
    QSize size;  // as the portal reports it; empty where it says nothing
    bool window = false;
  };
  struct Failure {
    enum Kind { NoPortal, Cancelled, Failed } kind = Failed;
    QString step;  // the portal's method that failed, or "the portal" where there is none
    QString reason;
  };
  using Done = std::function<void(const std::variant<Chosen, Failure>&)>;

  explicit ScreenCastPortal(QObject* parent = nullptr);
  ~ScreenCastPortal() override;

  // Opens the session and asks the person, once. `parentWindow` is the
  // portal's name of the window the chooser belongs to ("x11:<hex id>"), or
  // empty. `done` runs once, unless close() comes first.
  void start(const QString& parentWindow, Done done);
  // Ends the session (or the question still open), without waiting.
  void close();

 signals:
  // The desktop's chooser is asking the person now (Start was called).
  void chooserShown();
  // The desktop ended the session (its own stop, the source gone).
  void closedByDesktop();

 private slots:
  void onSessionClosed();

 private:
  void createSession();
  void selectSources();
  void startSession();
  void openRemote(Chosen chosen);
  void fail(Failure::Kind kind, const QString& step, const QString& reason);
  void finish(const std::variant<Chosen, Failure>& result);
  void ask(const QString& method, QVariantList arguments, std::function<void(const QVariantMap&)> answered);

  Done done_;
  QString parentWindow_;
  uint sourceTypes_ = 1;  // monitor
  uint cursorModes_ = 0;
  QString session_;  // the session's object path, once made
  QString request_;  // the question in flight
  bool closed_ = false;
};

}  // namespace plugins::qt
