// The restricted Lua state every table file runs in. The files come from
// the patch server over plain HTTP, so a file must be treated as hostile:
//  - no os, io, package, debug, require, dofile, loadfile, load, loadstring,
//    and no binary chunks (the bytecode loader of Lua 5.1 is not safe);
//  - no pcall, xpcall or coroutines, so a script cannot catch the errors by
//    which the limits stop it; no newproxy, so no script code can run from
//    a finaliser outside the limits; no print, so a file cannot write to the
//    launcher's console;
//  - no pattern functions (find, match, gmatch, gsub), whose backtracking
//    runs in C where the instruction count cannot stop it, and a string.rep
//    that refuses results above the memory limit instead of looping;
//  - an instruction budget (count hook) and a memory limit (allocator),
//    armed while a script or an _ALERT handler runs.
// Data files need none of what is removed: they are table constructors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct lua_State;

namespace gx {

struct LuaLimits {
  // Bytes the state may hold while a script runs. A 100,000-record code
  // table needs about 40 MiB; the default leaves ample room.
  std::size_t memory_bytes = std::size_t{512} << 20;
  // Virtual machine instructions per script run (or _ALERT call). Loading a
  // 100,000-record table runs a few million; a billion stops a busy loop
  // after a few seconds.
  std::uint64_t instructions = 1'000'000'000;
};

// Creates a restricted state; null when even that fails.
lua_State* NewSandboxState(const LuaLimits& limits);
void CloseSandboxState(lua_State* state);

// Arms the limits for the duration of one protected call. Nested arming
// keeps the outer budget.
class LuaLimitScope {
 public:
  explicit LuaLimitScope(lua_State* state);
  ~LuaLimitScope();
  LuaLimitScope(const LuaLimitScope&) = delete;
  LuaLimitScope& operator=(const LuaLimitScope&) = delete;

 private:
  lua_State* state_;
  bool outer_;
};

// Loads CHUNK as Lua source under CHUNK_NAME ("@path" for files) and leaves
// the function, or an error message, on the stack; 0 on success, a Lua
// error code otherwise. A precompiled chunk is refused. Skips a first line
// starting with '#', as the stock file loader does.
int LoadSourceChunk(lua_State* state, std::string_view chunk, const char* chunk_name);

// Bytes the state holds now and the most it held since it was created.
std::size_t SandboxMemoryInUse(lua_State* state);
std::size_t SandboxPeakMemory(lua_State* state);

}  // namespace gx
