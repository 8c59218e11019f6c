#include "pack/code_table_reader.h"

#include "script/lua_table.h"

namespace gx {
namespace {

// Defaults first, then positions 1 to 12; an absent or mistyped field
// keeps its default.
CodeTableRecord ReadCodeTableRecord(CZRLuaTable& lua) {
  CodeTableRecord record;
  lua.GetData(1, &record.strDirectory, true);
  lua.GetData(2, &record.strFileName, true);
  lua.GetData(3, &record.dwCRC);
  lua.GetData(4, &record.nField4);
  lua.GetData(5, &record.nFileSize);
  lua.GetData(6, &record.nField6);
  lua.GetData(7, &record.nPatchVersion);
  lua.GetData(8, &record.nField8);
  lua.GetData(9, &record.bField9);
  lua.GetData(10, &record.dwPatchTime);
  lua.GetData(11, &record.bScriptPack);
  lua.GetData(12, &record.bField12);
  return record;
}

// Reads every row of the open table; the first row of a key wins. Tables
// are usually written in key order, so the end of the map is tried first.
template <typename KeyOf>
void ReadRows(CZRLuaTable& lua, CodeTableMap* map, KeyOf key_of) {
  for (int i = 1; lua.BeginTable(i); ++i) {
    CodeTableRecord record = ReadCodeTableRecord(lua);
    map->try_emplace(map->end(), key_of(record), std::move(record));
    lua.EndTable();
  }
}

}  // namespace

bool ReadCodeTable(CZRLuaTable& lua, CodeTableMap* code_map, CodeTableMap* delete_map) {
  if (!lua.BeginTable("CODE_TABLE")) return false;
  ReadRows(lua, code_map, [](const CodeTableRecord& r) { return r.strFileName; });
  lua.EndTable();
  if (!lua.BeginTable("DELETE_CODE_TABLE")) return true;
  ReadRows(lua, delete_map, [](const CodeTableRecord& r) { return r.LocalPath(); });
  lua.EndTable();
  return true;
}

bool ReadScrutinyTable(CZRLuaTable& lua, ScrutinyMap* scrutiny_map) {
  if (!lua.BeginTable("CODE_TABLE")) return false;
  scrutiny_map->clear();
  for (int i = 1; lua.BeginTable(i); ++i) {
    ClientCrcRecord record;
    lua.GetData(1, &record.strFileName, true);
    lua.GetData(2, &record.dwCRC);
    scrutiny_map->try_emplace(scrutiny_map->end(), record.strFileName, std::move(record));
    lua.EndTable();
  }
  lua.EndTable();
  return true;
}

}  // namespace gx
