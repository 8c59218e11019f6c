#include "script/lua_tinker.h"

#include <lua5.1/lua.h>

#include <cstdarg>
#include <cstdio>

#include "base/zrbl_log.h"
#include "script/lua_sandbox.h"

namespace gx::lua_tinker {

void print_error(lua_State* state, const char* format, ...) {
  char message[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);

  const int top = lua_gettop(state);
  // Raw access: a metatable on the globals must not run code here.
  lua_pushliteral(state, "_ALERT");
  lua_rawget(state, LUA_GLOBALSINDEX);
  if (lua_isfunction(state, -1)) {
    lua_pushstring(state, message);
    int status;
    {
      LuaLimitScope limits(state);
      status = lua_pcall(state, 1, 0, 0);
    }
    lua_settop(state, top);
    if (status == 0) return;
  } else {
    lua_settop(state, top);
  }
  ZR_TRACE(1, "lua_tinker::print_error", 10024, "%s\n", message);
}

}  // namespace gx::lua_tinker
