#pragma once
// GLib hands work from thread to thread through futexes of its own (a pipeline's streaming
// threads start, call back and are joined that way), which ThreadSanitizer cannot see. These
// marks tell it where such a hand-off orders one thread's writes before another's reads; in
// other builds they are nothing.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

// By the thread that is done with `object` for now: its owner before the pipeline starts, a
// streaming thread as its callback returns.
inline void HandOver(const void* object) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(const_cast<void*>(object));
#else
  static_cast<void>(object);
#endif
}

// By the thread that takes `object` up: a streaming thread as its callback starts, the owner
// once the pipeline is at NULL and its threads are joined.
inline void TakeOver(const void* object) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(const_cast<void*>(object));
#else
  static_cast<void>(object);
#endif
}

// For the length of a streaming thread's callback into `object`.
class StreamingCall {
 public:
  explicit StreamingCall(const void* object) : object_(object) { TakeOver(object_); }
  ~StreamingCall() { HandOver(object_); }
  StreamingCall(const StreamingCall&) = delete;
  StreamingCall& operator=(const StreamingCall&) = delete;

 private:
  const void* object_;
};

}  // namespace platform
