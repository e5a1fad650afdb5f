// Interruptions while an output file is being written.
//
// A named temporary file registered here is removed when SIGINT, SIGTERM or
// SIGHUP arrives; the signal then ends the process as it would have without
// the handler. SIGPIPE and SIGXFSZ are ignored, so that a write into a closed
// pipe or past the file-size limit fails like any other write: the function
// reports it and discards its temporary file. The handler only calls
// async-signal-safe functions (unlinkat, sigaction, raise).
#ifndef VESK_COMMON_SIGNAL_CLEANUP_H_
#define VESK_COMMON_SIGNAL_CLEANUP_H_

#include <signal.h>

namespace vesk {

// Installs the handlers once per process. A signal the process inherited as
// ignored (nohup, for example) stays ignored.
void installOutputSignalHandling();

// Registers the temporary file `name` (short, at most 31 bytes) in the
// directory `dirFd` for removal on an interruption. Returns the slot to
// release, or -1 when every slot is taken or the name is too long.
int registerTemporaryFile(int dirFd, const char* name);
// Forgets a slot (after the file was renamed or removed); -1 is ignored.
void releaseTemporaryFile(int slot);

// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime, for a step that
// must not stop halfway (rewriting an existing file in place). A signal that
// arrives meanwhile takes effect when the object is destroyed.
class DeferredInterruptions {
 public:
  DeferredInterruptions();
  ~DeferredInterruptions();
  DeferredInterruptions(const DeferredInterruptions&) = delete;
  DeferredInterruptions& operator=(const DeferredInterruptions&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace vesk

#endif  // VESK_COMMON_SIGNAL_CLEANUP_H_
