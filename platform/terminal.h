// Whether the process talks to a person: tools draw refreshing progress
// lines only on a terminal and plain lines otherwise.
#pragma once

namespace gxp {

bool StderrIsTerminal();

}  // namespace gxp
