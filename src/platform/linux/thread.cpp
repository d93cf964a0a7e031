#include "platform/thread.h"

#include <pthread.h>

#include <cstring>

namespace platform {

void name_current_thread(const char* name) {
  // pthread_setname_np refuses a name past 15 bytes instead of cutting it.
  char cut[16] = {};
  std::strncpy(cut, name, sizeof cut - 1);
  pthread_setname_np(pthread_self(), cut);
}

}  // namespace platform
