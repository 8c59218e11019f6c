#include "platform/terminal.h"

#include <unistd.h>

namespace gxp {

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace gxp
