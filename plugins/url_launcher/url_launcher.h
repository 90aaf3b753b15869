#pragma once
// Hands a URL to the application the desktop has for its scheme.

#include <QCoro/QCoroTask>
#include <QUrl>

namespace plugins {

class UrlLauncher {
 public:
  static constexpr char kKey[] = "url_launcher";
  static constexpr char kName[] = "URL launcher";
  virtual ~UrlLauncher() = default;
  // Whether the desktop has a default handler for the URL's scheme. The answer
  // comes on a later turn: a slow desktop service never blocks the event loop.
  virtual QCoro::Task<bool> canLaunch(QUrl url) const = 0;
  // Opens the URL in an external application; true when the desktop accepted it.
  virtual QCoro::Task<bool> launch(const QUrl& url) = 0;
  // Shows a saved file in the file manager (selected where the file manager
  // can), or opens its folder. Answers on a later turn.
  virtual void showInFileManager(const QString& path) = 0;
};

}  // namespace plugins
