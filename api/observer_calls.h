// Calling an Observer from inside the library: a member that throws stops
// the call, which then returns kCallbackFailed.
#ifndef VESK_API_OBSERVER_CALLS_H_
#define VESK_API_OBSERVER_CALLS_H_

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

}  // namespace vesk::api

#endif  // VESK_API_OBSERVER_CALLS_H_
