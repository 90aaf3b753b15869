#pragma once
// The push messaging client as the UI layer sees it. Backends: `none` in the
// default program (initialisation fails, so the program runs without push)
// and `simulator`, a push service of our own for tests.
// Main thread only; failures are thrown as std::runtime_error.

#include <QCoro/QCoroTask>
#include <QString>

namespace plugins {

class PushMessaging {
 public:
  static constexpr char kKey[] = "push_messaging";
  virtual ~PushMessaging() = default;

  // Initialises the client with its default configuration.
  virtual QCoro::Task<void> initializeApp() = 0;
  // Whether initialisation has succeeded (the default instance exists).
  virtual bool isConfigured() const = 0;
};

}  // namespace plugins
