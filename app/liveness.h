#pragma once
// The one "still alive" guard of the meeting screen. Activities that wait
// (coroutines, queued calls, callbacks kept by services) hold a token and
// check it after every wait: the screen may have been torn down meanwhile.

#include <memory>

namespace app {

class Liveness {
 public:
  class Token {
   public:
    explicit Token(std::shared_ptr<const bool> alive) : alive_(std::move(alive)) {}
    bool alive() const { return *alive_; }
    explicit operator bool() const { return alive(); }

   private:
    std::shared_ptr<const bool> alive_;
  };

  Token token() const { return Token(alive_); }
  bool alive() const { return *alive_; }
  // Every token answers "no" from now on.
  void end() { *alive_ = false; }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
