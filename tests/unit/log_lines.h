#pragma once
// Every line of a log, parsed, in file order.

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "test_util.h"

namespace testutil {

inline std::vector<nlohmann::json> log_lines(const applog::Log& log) {
  std::vector<nlohmann::json> out;
  std::istringstream in(read_file(log.path()));
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

}  // namespace testutil
