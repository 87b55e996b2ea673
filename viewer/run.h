// The whole run of scenevu and its one way of failing (run.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "viewer/options.h"

namespace scenevu {

// The whole run; returns the exit status.
int run(const ViewerSettings& settings);

// Writes "scenevu: FILE:LINE: MESSAGE" (without the parts that are empty or
// 0) to standard error; returns 1, the exit status of a failure.
int fail(const std::string& file, std::uint32_t line, const std::string& message);

}  // namespace scenevu
