// The Observer's members do nothing unless a caller overrides them.
#include "vesk/vesk.h"

namespace vesk {

Observer::~Observer() = default;

void Observer::hostChecked(const HostCheck& /*check*/) {}

bool Observer::guestHidden(std::int64_t /*unusedHostBytes*/) { return true; }

void Observer::hiddenFileChecked(const std::string& /*name*/, std::int64_t /*size*/, HiddenProblem /*problem*/,
                                 std::int64_t /*room*/) {}

void Observer::progress(Phase /*phase*/, std::int64_t /*done*/, std::int64_t /*total*/) {}

void Observer::codecFinished(CodecProblem /*problem*/, float /*averageBitsPerByte*/) {}

}  // namespace vesk
