#include "platform/qt/kde_global_shortcut.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

namespace platform::qt {
namespace {

const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kPath = QStringLiteral("/kglobalaccel");
const QString kInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString kComponentInterface = QStringLiteral("org.kde.kglobalaccel.Component");

// setShortcutKeys' flags: the action is in use by a running program; the keys
// given are the default ones (what the settings' "Defaults" restores).
// Without NoAutoloading (4) the service keeps the keys it has stored.
constexpr uint kSetPresent = 2;
constexpr uint kIsDefault = 8;

// One key sequence as the service marshals it: (ai), up to four key
// combinations in Qt's combined form, zero where unused.
struct KeySequenceArgument {
  QList<int> combinations;
};

QDBusArgument& operator<<(QDBusArgument& argument, const KeySequenceArgument& sequence) {
  argument.beginStructure();
  argument << sequence.combinations;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, KeySequenceArgument& sequence) {
  argument.beginStructure();
  argument >> sequence.combinations;
  argument.endStructure();
  return argument;
}

}  // namespace
}  // namespace platform::qt

Q_DECLARE_METATYPE(platform::qt::KeySequenceArgument)

namespace platform::qt {
namespace {

QList<KeySequenceArgument> toArguments(const QList<QKeySequence>& keys) {
  QList<KeySequenceArgument> arguments;
  for (const QKeySequence& key : keys) {
    KeySequenceArgument argument;
    for (int i = 0; i < 4; ++i) argument.combinations.append(i < key.count() ? key[i].toCombined() : 0);
    arguments.append(argument);
  }
  return arguments;
}

QList<QKeySequence> fromArguments(const QList<KeySequenceArgument>& arguments) {
  QList<QKeySequence> keys;
  for (const KeySequenceArgument& argument : arguments) {
    int c[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < argument.combinations.size(); ++i) c[i] = argument.combinations.at(i);
    const QKeySequence key(c[0], c[1], c[2], c[3]);
    if (!key.isEmpty()) keys.append(key);
  }
  return keys;
}

QDBusMessage call(const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  message.setArguments(arguments);
  // The service is asked only where it runs already.
  message.setAutoStartService(false);
  return message;
}

}  // namespace

bool KdeGlobalShortcut::runs(const QDBusConnection& bus) {
  if (!bus.isConnected() || !bus.interface()) return false;
  const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(kService);
  return owned.isValid() && owned.value();
}

QStringList kdeActionId(const QString& component, const QString& componentName, const GlobalShortcut& shortcut) {
  return {component, shortcut.id, componentName, shortcut.description};
}

KdeGlobalShortcut::KdeGlobalShortcut(QString component, QString componentName)
    : component_(std::move(component)), componentName_(std::move(componentName)) {
  qDBusRegisterMetaType<KeySequenceArgument>();
  qDBusRegisterMetaType<QList<KeySequenceArgument>>();
}

KdeGlobalShortcut::~KdeGlobalShortcut() {
  if (actionId_.isEmpty()) return;
  // Waited for (briefly): a call queued as the program ends may never leave.
  QDBusConnection::sessionBus().call(call(QStringLiteral("setInactive"), {actionId_}), QDBus::Block, 1000);
}

void KdeGlobalShortcut::bind(const GlobalShortcut& shortcut, std::function<void()> activated,
                             std::function<void(bool, const QString&)> done) {
  activated_ = std::move(activated);
  done_ = std::move(done);
  preferred_ = QKeySequence::fromString(shortcut.preferredTrigger, QKeySequence::PortableText);
  actionId_ = kdeActionId(component_, componentName_, shortcut);
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Calls of one connection reach the service in order: the registration
  // needs no answer before the keys are asked for.
  bus.asyncCall(call(QStringLiteral("doRegister"), {actionId_}));
  setKeys();
}

void KdeGlobalShortcut::setKeys() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QVariant keys = QVariant::fromValue(toArguments({preferred_}));
  // The keys in use: those the person set, where the service has them stored;
  // ours otherwise, unless another action holds them.
  auto* watcher = new QDBusPendingCallWatcher(
      bus.asyncCall(call(QStringLiteral("setShortcutKeys"), {actionId_, keys, kSetPresent})), this);
  bus.asyncCall(call(QStringLiteral("setShortcutKeys"), {actionId_, keys, kIsDefault}));
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QList<KeySequenceArgument>> reply = *w;
    if (reply.isError())
      return fail(QStringLiteral("KDE's global shortcut service refused it (%1)").arg(reply.error().message()));
    keys_ = fromArguments(reply.value());
    listen();
  });
}

void KdeGlobalShortcut::listen() {
  // The component's object path is the service's to choose.
  QDBusConnection bus = QDBusConnection::sessionBus();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call(QStringLiteral("getComponent"), {component_})), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *w;
    if (reply.isError())
      return fail(
          QStringLiteral("KDE's global shortcut service has no component for it (%1)").arg(reply.error().message()));
    componentPath_ = reply.value().path();
    QDBusConnection::sessionBus().connect(kService, componentPath_, kComponentInterface,
                                          QStringLiteral("globalShortcutPressed"), this,
                                          SLOT(onPressed(QString, QString, qlonglong)));
    if (keys_.isEmpty())
      return fail(QStringLiteral("KDE's global shortcut service gave it no key (another shortcut holds %1); it is "
                                 "listed as \"%2\" under \"%3\" in the desktop's shortcut settings, where a key "
                                 "given to it works at once")
                      .arg(preferred_.toString(QKeySequence::PortableText), actionId_.at(3), componentName_));
    QStringList triggers;
    for (const QKeySequence& key : keys_) triggers.append(key.toString(QKeySequence::PortableText));
    if (auto done = std::exchange(done_, {}))
      done(true, triggers.join(QStringLiteral(", ")) + QStringLiteral(", in KDE's global shortcut settings"));
  });
}

void KdeGlobalShortcut::onPressed(const QString& component, const QString& action, qlonglong) {
  if (component != component_ || actionId_.isEmpty() || action != actionId_.at(1)) return;
  if (activated_) activated_();
}

void KdeGlobalShortcut::fail(const QString& why) {
  if (auto done = std::exchange(done_, {})) done(false, why);
}

}  // namespace platform::qt
