#pragma once
// Variables set in the test process's own environment for as long as the object lives,
// for children that a supervisor in the test process starts (they inherit it).

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "x_session.h"

namespace e2e {

class ScopedEnv {
 public:
  explicit ScopedEnv(const Env& env) {
    for (const auto& [k, v] : env) {
      const char* old = std::getenv(k.c_str());
      saved_.emplace_back(k, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(k.c_str(), v.c_str(), 1);
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace e2e
