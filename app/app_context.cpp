/*
 * Builds the shared context on first use; later calls return the same object.
 */
#include "app/app_context.h"

namespace app {

AppContext& AppContext::current() {
  static AppContext context;
  return context;
}

}  // namespace app
