// SPDX-License-Identifier: Apache-2.0
// The built-in demo platform, from demo_platform.json (generated into demo_platform.cc).
#ifndef TOLVANE_SIM_DEMO_PLATFORM_H
#define TOLVANE_SIM_DEMO_PLATFORM_H

#include <string>
#include <string_view>

namespace sim {

std::string_view demo_platform();
// The demo platform as it is created at the time now, so that its times stay recent: the
// newest status_time two days before now, every other one as far before that as in the
// built-in text. Nothing else of the text changes.
std::string demo_platform_at(long long now);

}  // namespace sim

#endif
