/*
 * Gives the interface's virtual destructor one out-of-line definition.
 */
#include "platform/media/SoundOutput.h"

namespace platform {

SoundOutput::~SoundOutput() = default;

}  // namespace platform
