// libsdtapi stand-in: the one entry of the reader vendor's library that the
// ID-card reader control calls (after showing its state). The control
// relies on nothing it does or returns; this one answers 144 and leaves the
// buffer alone.

extern "C" __attribute__((visibility("default"))) int SDT_Entry1(int /*port*/, unsigned char* /*buffer*/, int /*flag*/)
{
    return 144;
}
