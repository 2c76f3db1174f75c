#include "remote/DzrpCondition.h"

namespace dzrp {

int evaluateCondition(Computer&, const std::string&, std::string* error)
{
    *error = "conditions are not read yet";
    return -1;
}

}  // namespace dzrp
