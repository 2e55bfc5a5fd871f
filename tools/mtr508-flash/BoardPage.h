#pragma once
// The operator's board's page, its style and its script (board/ beside this file), built into the
// program: nothing is loaded from elsewhere when it runs.
#include <string_view>

namespace flash {

std::string_view BoardHtml();
std::string_view BoardCss();
std::string_view BoardJs();

}  // namespace flash
