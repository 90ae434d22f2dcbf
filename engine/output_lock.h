// The lock that serialises the MIDI output port.
#pragma once

#include <pthread.h>

/// A mutex with priority inheritance. The MIDI thru takes it on the MIDI
/// library's realtime thread; with a plain mutex a window thread that holds
/// it and is preempted would keep that thread waiting past its cycle, and the
/// MIDI system would drop what arrived meanwhile. With inheritance the holder
/// runs at the waiter's priority until it lets go. Usable with std::lock_guard.
class OutputPortLock {
public:
  OutputPortLock() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&Mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
  }
  ~OutputPortLock() { pthread_mutex_destroy(&Mutex); }
  OutputPortLock(const OutputPortLock&) = delete;
  OutputPortLock& operator=(const OutputPortLock&) = delete;

  void lock() { pthread_mutex_lock(&Mutex); }
  void unlock() { pthread_mutex_unlock(&Mutex); }

private:
  pthread_mutex_t Mutex;
};
