// The name of this build of the system: its version, then a fingerprint of the
// program header and of the state map's names, sizes and kinds. Two builds of
// one name play a replay alike, whatever port or machine they run on (the
// board refuses a run whose client names another).
#pragma once

#include <string>

namespace ports {

std::string buildName();

}  // namespace ports
