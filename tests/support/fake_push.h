/*
 * Stands in for the push service without any network. The test sets the public fields first, the
 * code under test then calls the interface, and the calls that matter for order leave a line in
 * the journal. Handlers given by the code are kept in public fields, so the test can call them
 * itself, and one named call can be made to throw.
 */
#pragma once
// A push messaging client the test drives: it journals each call, hands out
// the device token from a chosen attempt on, and lets the test push refreshes,
// messages and taps.

#include "plugins/push/push_messaging.h"

#include <QStringList>

#include <stdexcept>
#include <vector>

namespace testing_support {

class FakePush : public plugins::PushMessaging {
 public:
  // Without a journal of the test's, it keeps its own.
  explicit FakePush(QStringList* journal = nullptr, bool initialises = true)
      : journal_(journal ? journal : &ownJournal_), initialises_(initialises) {}
  // Reads the journal in use, so with a shared one it also holds the lines of other fakes.
  const QStringList& journal() const { return *journal_; }

  QCoro::Task<void> initializeApp() override {
    note("push.initializeApp");
    // Thrown after the call is journalled and before the flag is set, so a failed start is still
    // visible and isConfigured() stays false.
    if (!initialises_) throw std::runtime_error("no push service here");
    configured_ = true;
    co_return;
  }
  bool isConfigured() const override { return configured_; }
  void setBackgroundMessageHandler(std::function<QCoro::Task<void>(plugins::RemoteMessage)> h) override {
    note("push.setBackgroundMessageHandler");
    backgroundHandler = std::move(h);
  }
  QCoro::Task<plugins::AuthorizationStatus> requestPermission() override {
    note("push.requestPermission");
    failIf("requestPermission");
    co_return status;
  }
  QCoro::Task<void> setForegroundNotificationPresentationOptions(bool alert, bool badge, bool sound) override {
    // Each flag is written as 1 or 0: alert and badge without sound gives "110".
    note(QStringLiteral("push.setForegroundPresentation %1%2%3").arg(alert).arg(badge).arg(sound));
    failIf("setForegroundNotificationPresentationOptions");
    co_return;
  }
  QCoro::Task<std::optional<QByteArray>> getAPNSToken() override {
    // Counted before a failure can be thrown, so failed attempts count too. With
    // apnsTokenFromAttempt at 3, asks 1 and 2 get nothing and ask 3 gets the token.
    ++apnsAsks;
    failIf("getAPNSToken");
    // The length is given because the first byte is zero: read as a C string, the token would be
    // empty.
    if (apnsTokenFromAttempt > 0 && apnsAsks >= apnsTokenFromAttempt) co_return QByteArray("\x00\x1f\xa0\xff", 4);
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<QString>> getToken() override {
    failIf("getToken");
    co_return registrationToken;
  }
  void onTokenRefresh(std::function<void(const QString&)> l) override { refreshListeners.push_back(std::move(l)); }
  void onMessage(MessageHandler l) override { messageListeners.push_back(std::move(l)); }
  void onMessageOpenedApp(MessageHandler l) override { openedListeners.push_back(std::move(l)); }
  QCoro::Task<std::optional<plugins::RemoteMessage>> getInitialMessage() override {
    note("push.getInitialMessage");
    co_return initialMessage;
  }
  void setDelegate(std::function<void(const std::optional<QString>&)> d) override {
    note("push.setDelegate");
    delegate = std::move(d);
  }
  void setAPNSToken(const QByteArray& token) override {
    note("push.setAPNSToken " + QString::fromLatin1(token.toHex()));
    handedTokens.append(token);
  }

  // Control side.
  void refresh(const QString& token) {
    // Calls the listeners directly, in the order they were added. A listener must not add another
    // one meanwhile, since that can move the vector being walked.
    for (auto& l : refreshListeners) l(token);
  }

  plugins::AuthorizationStatus status = plugins::AuthorizationStatus::Authorized;
  int apnsTokenFromAttempt = 1;  // 0: never
  int apnsAsks = 0;
  std::optional<QString> registrationToken = QStringLiteral("fcm-token-1");
  std::optional<plugins::RemoteMessage> initialMessage;
  // Holds the bare method name as passed to failIf(), without the journal's "push." prefix.
  QString failingCall;
  std::function<QCoro::Task<void>(plugins::RemoteMessage)> backgroundHandler;
  std::vector<std::function<void(const QString&)>> refreshListeners;
  std::vector<MessageHandler> messageListeners;
  std::vector<MessageHandler> openedListeners;
  std::function<void(const std::optional<QString>&)> delegate;
  QList<QByteArray> handedTokens;

 private:
  void note(const QString& what) { journal_->append(what); }
  void failIf(const char* call) {
    if (failingCall == QLatin1String(call)) throw std::runtime_error(std::string(call) + " failed");
  }
  QStringList ownJournal_;
  // Not owned when the test passes one in: that journal must outlive this object.
  QStringList* journal_;
  bool initialises_;
  bool configured_ = false;
};

}  // namespace testing_support
