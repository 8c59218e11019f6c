// The code table loader: arbitrary Lua source run in the restricted state,
// then read as a client code file and as a client CRC list.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/zrbl_log.h"
#include "pack/code_table_reader.h"
#include "script/lua_table.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Error messages would otherwise go nowhere slowly; keep them quiet.
  gx::CZRBLLog::GetInstance()->SetTap([](int, const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small limits keep each run short; the shipped limits are far larger.
  gx::CZRLuaTable lua(gx::LuaLimits{std::size_t{32} << 20, 2'000'000});
  lua.DoBuffer(std::string_view(reinterpret_cast<const char*>(data), size), "=fuzz");
  gx::CodeTableMap code, deleted;
  gx::ScrutinyMap scrutiny;
  gx::ReadCodeTable(lua, &code, &deleted);
  gx::ReadScrutinyTable(lua, &scrutiny);
  return 0;
}
