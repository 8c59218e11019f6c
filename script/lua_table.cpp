#include "script/lua_table.h"

#include <lua5.1/lua.h>

#include <cstdint>
#include <limits>

#include "base/text.h"
#include "base/zrbl_log.h"
#include "platform/files.h"
#include "script/lua_tinker.h"

namespace gx {
namespace {

// Conversions as the x86 truncating instructions make them: toward zero,
// and the "integer indefinite" value (the type's minimum) for NaN and
// anything out of range, so every input has a defined result.
std::int32_t TruncateToInt32(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(d);
}

std::int64_t TruncateToInt64(double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

const char* ErrorText(lua_State* state) {
  const char* text = lua_isstring(state, -1) ? lua_tostring(state, -1) : nullptr;
  return text ? text : "(error object is not a string)";
}

}  // namespace

CZRLuaTable::CZRLuaTable() : CZRLuaTable(LuaLimits{}) {}

CZRLuaTable::CZRLuaTable(const LuaLimits& limits)
    : state_(NewSandboxState(limits)), max_file_bytes_(limits.memory_bytes) {}

CZRLuaTable::~CZRLuaTable() { Close(); }

void CZRLuaTable::Close() {
  CloseSandboxState(state_);
  state_ = nullptr;
  depth_ = 0;
}

bool CZRLuaTable::DoFile(const std::string& path) {
  if (state_ == nullptr) return false;
  const int base = lua_gettop(state_);
  // A file larger than the memory limit could never load; it is not read.
  if (gxp::GetFileInfo(path).size > max_file_bytes_) {
    lua_tinker::print_error(state_, "%s: file too large", path.c_str());
    return false;
  }
  std::string chunk;
  if (!gxp::ReadWholeFile(path, &chunk)) {
    lua_tinker::print_error(state_, "cannot open %s", path.c_str());
    return false;
  }
  const std::string name = "@" + path;
  return RunLoaded(LoadSourceChunk(state_, chunk, name.c_str()), base);
}

bool CZRLuaTable::DoBuffer(std::string_view chunk, const std::string& chunk_name) {
  if (state_ == nullptr) return false;
  const int base = lua_gettop(state_);
  return RunLoaded(LoadSourceChunk(state_, chunk, chunk_name.c_str()), base);
}

bool CZRLuaTable::RunLoaded(int status, int base) {
  if (status == 0) {
    LuaLimitScope limits(state_);
    status = lua_pcall(state_, 0, LUA_MULTRET, 0);
  }
  if (status != 0) lua_tinker::print_error(state_, "%s", ErrorText(state_));
  // Whatever the chunk returned is dropped so that the innermost open
  // table stays on top.
  lua_settop(state_, base);
  return status == 0;
}

bool CZRLuaTable::BeginTable(const char* name) {
  if (state_ == nullptr || name == nullptr || !lua_checkstack(state_, 2)) return false;
  lua_pushstring(state_, name);
  lua_rawget(state_, depth_ > 0 ? -2 : LUA_GLOBALSINDEX);
  if (!lua_istable(state_, -1)) {
    lua_pop(state_, 1);
    return false;
  }
  ++depth_;
  return true;
}

bool CZRLuaTable::BeginTable(int index) {
  if (state_ == nullptr || depth_ <= 0 || !lua_checkstack(state_, 2)) return false;
  PushField(index);
  if (!lua_istable(state_, -1)) {
    lua_pop(state_, 1);
    return false;
  }
  ++depth_;
  return true;
}

bool CZRLuaTable::EndTable() {
  if (state_ == nullptr || depth_ <= 0) return false;
  lua_pop(state_, 1);
  --depth_;
  return true;
}

bool CZRLuaTable::PushField(int index) {
  if (state_ == nullptr || depth_ <= 0) return false;
  lua_rawgeti(state_, -1, index);
  return true;
}

bool CZRLuaTable::GetNumber(int index, double* number, bool trace_wrong_type) {
  if (!PushField(index)) return false;
  bool ok = false;
  if (lua_isnumber(state_, -1)) {
    *number = lua_tonumber(state_, -1);
    ok = true;
  } else if (trace_wrong_type && lua_type(state_, -1) == LUA_TSTRING) {
    ZR_TRACE(1, "CZRLuaTable::GetData", 10035, "WrongType %d", index);
  }
  lua_pop(state_, 1);
  return ok;
}

bool CZRLuaTable::GetData(int index, bool* value) {
  double number;
  if (!GetNumber(index, &number, false)) return false;
  *value = TruncateToInt32(number) != 0;
  return true;
}

bool CZRLuaTable::GetData(int index, std::int32_t* value) {
  double number;
  if (!GetNumber(index, &number, true)) return false;
  *value = TruncateToInt32(number);
  return true;
}

bool CZRLuaTable::GetData(int index, std::int64_t* value) {
  double number;
  if (!GetNumber(index, &number, true)) return false;
  *value = TruncateToInt64(number);
  return true;
}

bool CZRLuaTable::GetData(int index, std::uint32_t* value) {
  double number;
  if (!GetNumber(index, &number, true)) return false;
  *value = static_cast<std::uint32_t>(static_cast<std::uint64_t>(TruncateToInt64(number)));
  return true;
}

bool CZRLuaTable::GetData(int index, std::string* value) {
  if (!PushField(index)) return false;
  bool ok = false;
  if (lua_isstring(state_, -1)) {
    std::size_t length = 0;
    const char* text = lua_tolstring(state_, -1, &length);
    if (text != nullptr) {
      value->assign(text, length);
      ok = true;
    }
  }
  lua_pop(state_, 1);
  return ok;
}

bool CZRLuaTable::GetData(int index, std::string* value, bool utf8) {
  // Both the UTF-8 and the code-page reading decode UTF-8 in this build.
  (void)utf8;
  std::string narrow;
  if (!GetData(index, &narrow)) return false;
  bool ascii = true;
  for (unsigned char c : narrow) ascii = ascii && c < 0x80;
  *value = ascii ? std::move(narrow) : Utf16ToUtf8(Utf8ToUtf16(narrow));
  return true;
}

}  // namespace gx
