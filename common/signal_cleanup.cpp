/*
 * Keeps a fixed table of temporary file names that the handler for SIGINT, SIGTERM and SIGHUP
 * unlinks before ending the process by the signal's default action; each slot's used flag is
 * fenced against its name, so the handler never sees a half-filled entry.
 */
#include "common/signal_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace vesk {
namespace {

constexpr int kSlots = 8;
constexpr std::size_t kNameBytes = 32;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct Slot {
  volatile sig_atomic_t used;
  int dirFd;
  char name[kNameBytes];
};

Slot slots[kSlots];
std::atomic<bool> installed{false};

void onInterruption(int signal) {
  // unlinkat may change errno, which the interrupted code may still need.
  const int savedErrno = errno;
  for (Slot& slot : slots) {
    if (slot.used != 0) unlinkat(slot.dirFd, slot.name, 0);
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  errno = savedErrno;
  // Delivered with the default action as soon as the handler returns.
  raise(signal);
}

sigset_t cleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kCleanupSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void installOutputSignalHandling() {
  // Repeated calls do nothing.
  if (installed.exchange(true)) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Ignored, these make a write to a closed pipe or past the file size limit fail with an error
  // instead of killing the process before cleanup.
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);

  struct sigaction handler {};
  handler.sa_handler = onInterruption;
  handler.sa_mask = cleanupSignalSet();
  for (int signal : kCleanupSignals) {
    struct sigaction current {};
    // A signal already ignored, as under nohup, stays ignored.
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(signal, &handler, nullptr);
  }
}

int registerTemporaryFile(int dirFd, const char* name) {
  const std::size_t length = std::strlen(name);
  // Returns -1 for a name that leaves no room for its terminating NUL, and when all 8 slots are
  // taken.
  if (length >= kNameBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].used != 0) continue;
    slots[i].dirFd = dirFd;
    std::memcpy(slots[i].name, name, length + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slots[i].used = 1;
    return i;
  }
  return -1;
}

void releaseTemporaryFile(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  slots[slot].used = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

DeferredInterruptions::DeferredInterruptions() {
  const sigset_t set = cleanupSignalSet();
  // Holds the cleanup signals until the destructor restores the saved mask, when a pending one is
  // delivered.
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

DeferredInterruptions::~DeferredInterruptions() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace vesk
