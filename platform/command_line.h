// The process command line as the Windows shell sees it: one text
// (GetCommandLineW) and its split into arguments (CommandLineToArgvW). On
// Linux the text is rebuilt from argv with the Windows quoting rules, so that
// splitting it gives argv back and the game client gets a faithful line.
#pragma once

#include <string>
#include <vector>

namespace gxp {

// Records argv once at start-up (main calls it before anything else).
void SetProcessArguments(int argc, const char* const* argv);
// The full command line text; empty before SetProcessArguments.
const std::string& ProcessCommandLine();

// Splits TEXT with the rules of CommandLineToArgvW: the first argument ends
// at the first blank, or at the closing quote when it starts with one, and
// knows no escapes; later arguments honour quotes, "" inside quotes, and
// backslashes before quotes (2n backslashes + quote = n backslashes and a
// quote toggle; 2n+1 = n backslashes and a literal quote).
std::vector<std::string> SplitCommandLine(const std::string& text);

// Quotes ARG so that SplitCommandLine reads it back unchanged.
std::string QuoteArgument(const std::string& arg);

}  // namespace gxp
