// The Windows build has no webrtc-audio-processing (its sources are not to
// be had for the cross build): the canceller there is the residual echo
// suppressor alone, which lowers the microphone while the far end's echo
// could be in it, without the linear filter that removes the echo itself.
#include "audio/echo_canceller.h"

// Never made here: the pointer to it stays empty.
namespace webrtc {
class AudioProcessing {};
}  // namespace webrtc

std::unique_ptr<EchoCanceller> EchoCanceller::create(std::string& error) {
  std::unique_ptr<EchoCanceller> ec(new EchoCanceller());
  if (!ec->build(error)) return nullptr;
  return ec;
}

EchoCanceller::~EchoCanceller() = default;

bool EchoCanceller::build(std::string&) { return true; }

void EchoCanceller::far_end(const float* block) { residual_.far_end(block); }

bool EchoCanceller::process(float* block) {
  residual_.process(block);
  return true;
}

bool EchoCanceller::reset() {
  residual_.reset();
  return true;
}
