// Reading string values from a Wine prefix's registry files (system.reg,
// user.reg): the stand-in for opening a registry key and querying a string
// value. The text format has section lines such as
//   [Software\\Microsoft\\DirectX] 1234567890
// (key path with "\" doubled, then a time stamp) followed by value lines
//   "Version"="4.09.00.0904"
// with C-like escapes in names and strings (\\, \", \n, \t, \r, \0 and
// \xHHHH for other characters). Pure text handling.
#pragma once

#include <string>
#include <string_view>

namespace gxp {

// Looks up VALUE_NAME under KEY (a plain path like
// "Software\\Microsoft\\DirectX" in C notation; compared without regard to
// ASCII case, as registry names are) in TEXT and stores the unescaped UTF-8
// string in *VALUE. False when the key or value is absent or the value is
// not a string ("str(2):" expandable strings count as strings).
bool ParseWineRegistryString(std::string_view text, std::string_view key,
                             std::string_view value_name, std::string* value);

}  // namespace gxp
