#pragma once
// A named method-call channel over one end of the messenger, with the
// standard codec. Main thread only.

#include "engine/binary_messenger.h"
#include "engine/codec.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <functional>

namespace engine {

class MethodChannel {
 public:
  // Answers the call once; the handler must call it exactly once.
  using Reply = std::function<void(const MethodResult&)>;
  using Handler = std::function<void(const MethodCall& call, Reply reply)>;
  using ResultCallback = std::function<void(const MethodResult&)>;

  MethodChannel(BinaryMessenger& messenger, QString name);


  // Installs the handler, replacing any earlier one; an empty handler clears it.
  void setMethodCallHandler(Handler handler);

  // Sends a call. Without a callback the reply is not read.
  void invokeMethod(const QString& method, const QCborValue& argument = QCborValue(nullptr),
                    ResultCallback onResult = {});

  // Sends a call and waits for its reply. A missing handler on the other end
  // or an unreadable reply comes back as an error result.
  auto call(const QString& method, const QCborValue& argument = QCborValue(nullptr)) {
    struct Awaiter {
      MethodChannel* channel;
      QString method;
      QCborValue argument;
      std::optional<MethodResult> result;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> waiting) {
        channel->invokeMethod(method, argument, [this, waiting](const MethodResult& r) {
          result = r;
          waiting.resume();
        });
      }
      MethodResult await_resume() { return std::move(*result); }
    };
    return Awaiter{this, method, argument, std::nullopt};
  }

 private:
  BinaryMessenger& messenger_;
  QString name_;
};

}  // namespace engine
