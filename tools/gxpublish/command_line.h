// The gxpublish command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gxpublish/publisher.h"

namespace gxpublish {

extern const char* const kUsage;

struct CommandLine {
  bool help = false;
  PublishOptions options;  // time filled in by ResolveTime
  std::string time_arg;    // --time as given, empty when absent
};

// False, with a one-line reason, on an unknown option, a missing value or
// a missing --client or --out.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* line, std::string* error);

// The version time: --time when given, else SOURCE_DATE_EPOCH when set and
// not empty, else NOW. Each must be a decimal number that fits 32 bits.
bool ResolveTime(const std::string& time_arg, const std::string& source_date_epoch,
                 std::uint64_t now, std::uint32_t* time, std::string* error);

}  // namespace gxpublish
