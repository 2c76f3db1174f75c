#include "video/FrameBuffer.h"
