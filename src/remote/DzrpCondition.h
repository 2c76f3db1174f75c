#pragma once
// A breakpoint condition as DeZog sends it, judged against the machine.

#include <string>

class Computer;

namespace dzrp {

// 1 when the condition holds, 0 when not, -1 with the reason in error when
// it cannot be read.
int evaluateCondition(Computer& computer, const std::string& condition, std::string* error);

}  // namespace dzrp
