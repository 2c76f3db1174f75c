#pragma once
// Short readable names for the cases of value-parameterised tests, in place
// of GoogleTest's numbers and CTest's dumps of the values' bytes.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace support {

// The case's number, then its value as printed with letters and digits
// kept and every run of anything else (escapes too) made one '_':
// "2_k_word_note" for the third case, printed "k=word ;# note\n". The
// number keeps apart cases that print alike once their signs are gone.
struct PrintedName {
    static constexpr size_t MaxLength = 40;

    template <typename T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const
    {
        std::string name = std::to_string(info.index);
        bool gap = true;
        const std::string printed = ::testing::PrintToString(info.param);
        for (size_t i = 0; i < printed.size() && name.size() < MaxLength; ++i) {
            const unsigned char c = printed[i];
            if (c == '\\') {
                ++i;  // an escape such as \n is a gap, not a letter
                gap = true;
            } else if (isalnum(c)) {
                if (gap)
                    name += '_';
                name += char(c);
                gap = false;
            } else {
                gap = true;
            }
        }
        return name;
    }
};

// A case's own name, for cases that carry one.
struct OwnName {
    template <typename T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const
    {
        return info.param.name;
    }
};

}  // namespace support
