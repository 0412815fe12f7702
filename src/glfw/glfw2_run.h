#pragma once
// Run control in the GLFW 2.6 layer: frame limit, fixed clock, screenshots, input recording and
// replay, as the MINLUA_ settings ask (see run_control/run_settings.h).
#include <string>

#include "run_control/run_settings.h"

namespace glfw2 {

enum class run_setup { ready, bad_setting, bad_replay };

// Takes this run's settings before any window opens: reads the whole replay log, creates the
// record file. On a fault nothing is taken and error says what and where.
run_setup prepare_run(const run_control::settings& settings, std::string& error);

} // namespace glfw2
