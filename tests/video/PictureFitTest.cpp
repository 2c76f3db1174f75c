#include <gtest/gtest.h>

#include "video/PictureFit.h"

namespace {

struct FitCase {
    int areaWidth, areaHeight;
    PictureFit expected;
};

TEST(PictureFit, TakesTheLargestWholeScaleThatFitsCentred)
{
    for (const FitCase& c : std::vector<FitCase>{
             {320, 240, {1, 0, 0, 320, 240}},
             {640, 480, {2, 0, 0, 640, 480}},
             {1280, 960, {4, 0, 0, 1280, 960}},
             {1024, 768, {3, 32, 24, 960, 720}},    // 4:3, not a multiple
             {1920, 1080, {4, 320, 60, 1280, 960}}, // wide: the height decides
             {1080, 1920, {3, 60, 600, 960, 720}},  // tall: the width decides
             {2560, 1440, {6, 320, 0, 1920, 1440}},
             {639, 479, {1, 159, 119, 320, 240}},   // just short of 2
             {200, 300, {0, 0, 75, 200, 150}},      // too small: shrunk, 4:3 kept
             {300, 150, {0, 50, 0, 200, 150}},
             {0, 0, {0, 0, 0, 0, 0}},
         }) {
        const PictureFit f = fitPicture(c.areaWidth, c.areaHeight);
        const std::string area = std::to_string(c.areaWidth) + "x" + std::to_string(c.areaHeight);
        EXPECT_EQ(f.scale, c.expected.scale) << area;
        EXPECT_EQ(f.x, c.expected.x) << area;
        EXPECT_EQ(f.y, c.expected.y) << area;
        EXPECT_EQ(f.width, c.expected.width) << area;
        EXPECT_EQ(f.height, c.expected.height) << area;
    }
}

}  // namespace
