// Readers of the code tables from a Lua state in which the file has been
// run: the client code file (CODE_TABLE keyed by name, the first record of
// a name winning, and the optional DELETE_CODE_TABLE keyed by folder +
// name) and the client CRC list (CODE_TABLE of name and CRC pairs). Rows
// are read 1, 2, 3, ... until a row is missing or not a table, so rows
// must be numbered without gaps. The runtime object's LoadCodeTable and
// LoadScrutinyTable are these functions; tools call them directly.
#pragma once

#include "pack/code_table_record.h"

namespace gx {

class CZRLuaTable;

// False when CODE_TABLE is not a table. Records are added to the maps.
bool ReadCodeTable(CZRLuaTable& lua, CodeTableMap* code_map, CodeTableMap* delete_map);
// False when CODE_TABLE is not a table; otherwise the map is replaced.
bool ReadScrutinyTable(CZRLuaTable& lua, ScrutinyMap* scrutiny_map);

}  // namespace gx
