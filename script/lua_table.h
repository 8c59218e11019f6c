// CZRLuaTable: one Lua state for one load. Runs table files and reads the
// tables they build through a cursor: open a table by name or index, read
// typed fields by integer index, close the table. Not thread-safe; each
// instance is used by one thread at a time.
//
// Scripts run in the restricted state of lua_sandbox.h. Fields and globals
// are read raw (no metamethods), so no script code runs while reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/lua_sandbox.h"

struct lua_State;

namespace gx {

class CZRLuaTable {
 public:
  CZRLuaTable();
  explicit CZRLuaTable(const LuaLimits& limits);
  ~CZRLuaTable();
  CZRLuaTable(const CZRLuaTable&) = delete;
  CZRLuaTable& operator=(const CZRLuaTable&) = delete;

  // Closes the state; every later call fails.
  void Close();

  // Loads and runs a Lua source file. False on a missing file, a syntax or
  // run-time error, a precompiled chunk or an exceeded limit; the message
  // goes through lua_tinker::print_error and the state stays usable. Values
  // returned by the script are dropped.
  bool DoFile(const std::string& path);
  // The same for source held in memory; CHUNK_NAME names it in messages.
  bool DoBuffer(std::string_view chunk, const std::string& chunk_name);

  // At depth 0 opens the global NAME, else the field NAME of the innermost
  // open table. False (nothing changed) when it is not a table.
  bool BeginTable(const char* name);
  // Field INDEX of the innermost open table; false with no table open.
  bool BeginTable(int index);
  // Closes the innermost table; false at depth 0.
  bool EndTable();
  int depth() const { return depth_; }

  // Field INDEX of the innermost open table. On failure the value is left
  // unchanged. Integers accept numbers and numeric strings, truncated
  // toward zero; a non-numeric string gives trace 10035 "WrongType %d".
  // A bool is true when the number, truncated to 32 bits, is not zero
  // (Lua booleans are not accepted).
  bool GetData(int index, bool* value);
  bool GetData(int index, std::int32_t* value);
  bool GetData(int index, std::int64_t* value);
  bool GetData(int index, std::uint32_t* value);
  // Narrow text: the bytes as Lua holds them (strings or numbers).
  bool GetData(int index, std::string* value);
  // "Wide" text: the same field decoded as UTF-8 (or as the system code
  // page when UTF8 is false, which is UTF-8 as well), so invalid bytes
  // become U+FFFD.
  bool GetData(int index, std::string* value, bool utf8);

  lua_State* state() const { return state_; }

 private:
  bool RunLoaded(int status, int base);
  // Pushes field INDEX of the innermost table; false (nothing pushed) with
  // no table open.
  bool PushField(int index);
  bool GetNumber(int index, double* number, bool trace_wrong_type);

  lua_State* state_ = nullptr;
  std::size_t max_file_bytes_ = 0;
  int depth_ = 0;
};

}  // namespace gx
