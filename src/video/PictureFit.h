#pragma once
// Where the picture goes in a window or on a screen: the machine's 320 x 240
// picture (the frame buffer holds it doubled) times a whole number, so that
// every machine pixel is a sharp square, centred with black around it.

struct PictureFit {
    int scale;  // 0: the area is smaller than the picture, which is shrunk to fit
    int x, y, width, height;
};

// The largest whole scale that fits the area, centred; an area smaller than
// the picture gets it shrunk to fit, in its own proportions.
inline PictureFit fitPicture(int areaWidth, int areaHeight)
{
    const int across = areaWidth / 320, down = areaHeight / 240;
    const int scale = across < down ? across : down;
    int width = 320 * scale, height = 240 * scale;
    if (scale < 1) {
        width = areaWidth * 3 <= areaHeight * 4 ? areaWidth : areaHeight * 4 / 3;
        height = width * 3 / 4;
    }
    return {scale, (areaWidth - width) / 2, (areaHeight - height) / 2, width, height};
}
