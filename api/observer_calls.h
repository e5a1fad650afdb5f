// Calling back into the caller from inside the library, and the guard around
// every public function: an Observer member that throws stops the call with
// kCallbackFailed, and nothing else escapes either.
#ifndef VESK_API_OBSERVER_CALLS_H_
#define VESK_API_OBSERVER_CALLS_H_

#include <new>
#include <ostream>

#include "vesk/vesk.h"

namespace vesk::api {

// Thrown by notify() when an observer member threw; the public functions
// turn it into kCallbackFailed.
struct ObserverFailed {};

// Calls `call(*observer)` when there is an observer and returns what it
// returns; returns `otherwise` without one.
template <typename Result, typename Call>
Result notify(Observer* observer, Result otherwise, Call&& call) {
  if (observer == nullptr) return otherwise;
  try {
    return call(*observer);
  } catch (...) {
    throw ObserverFailed{};
  }
}

template <typename Call>
void notify(Observer* observer, Call&& call) {
  if (observer == nullptr) return;
  try {
    call(*observer);
  } catch (...) {
    throw ObserverFailed{};
  }
}

// Runs `body`, turning what it throws into a status: an observer's exception
// into kCallbackFailed, a lack of memory into kOutOfMemory, and what a stream
// threw into kWriteFailed when `out` (if any) has failed, kReadFailed
// otherwise.
template <typename Body>
Status guarded(const std::ostream* out, Body&& body) {
  try {
    return body();
  } catch (const ObserverFailed&) {
    return Status::kCallbackFailed;
  } catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
  } catch (...) {
    return out != nullptr && !*out ? Status::kWriteFailed : Status::kReadFailed;
  }
}

}  // namespace vesk::api

#endif  // VESK_API_OBSERVER_CALLS_H_
