#include "io/Text.h"

#include <cctype>

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}
