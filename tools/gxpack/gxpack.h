// Commands of the gxpack tool. Each returns the process exit code: 0 on
// success, 1 after printing one line "gxpack: ..." to stderr.
#pragma once

#include <string>
#include <vector>

namespace gxpack {

using Args = std::vector<std::string>;

int Fail(const std::string& message);
bool WantsHelp(const Args& args);

int List(const Args& args);
int Extract(const Args& args);
int Create(const Args& args);
int Verify(const Args& args);
int Index(const Args& args);

}  // namespace gxpack
