/*
 * Returns the build's short version text, with a fixed default otherwise.
 */
#include "app/ProgramVersion.h"

#ifndef VANTOREL_SHORT_VERSION
#define VANTOREL_SHORT_VERSION "v1.3.5"
#endif

namespace app {

std::string ProgramVersion::shortText() { return VANTOREL_SHORT_VERSION; }

}  // namespace app
