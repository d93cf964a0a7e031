/*
 * Lends the caller's function by pointer to a new pthread and joins that thread before returning,
 * so the function outlives its use.
 */
#include "common/big_stack.h"

#include <pthread.h>

namespace {
void* trampoline(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}
}  // namespace

bool run_on_big_stack(const std::function<void()>& work, size_t stack_bytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  // A stack size the system refuses skips thread creation altogether.
  bool started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                 pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  return started;
}
