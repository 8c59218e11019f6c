// The client code table as the launcher runs it: a Lua script setting
// CODE_TABLE (every file, in the order of its map) and DELETE_CODE_TABLE
// (files to remove), each record a table of 12 positional fields. Lines end
// in CR LF; strings are Lua literals with quote, backslash and control
// characters escaped.
#pragma once

#include <string>

#include "pack/code_table_record.h"

namespace gxpublish {

std::string CodeTableScript(const gx::CodeTableMap& code, const gx::CodeTableMap& deletes);

}  // namespace gxpublish
