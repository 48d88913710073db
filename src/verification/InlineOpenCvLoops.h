#pragma once

namespace verification {

// While an object lives, OpenCV's parallel loops run whole on the thread that
// starts them instead of on OpenCV's own thread pool. The thread count that
// OpenCV reports stays as it was, and OpenCV and its dnn layers cut their
// work into parts by that count: the parts, their arithmetic and so every
// result stay the same to the bit, while threads that each run their own
// OpenCV work fill the cores without a second pool competing with them.
//
// OpenCV's loop setting is process-wide: make and end an object while no
// other thread runs OpenCV work, and only one at a time. Afterwards OpenCV's
// built-in pool serves again.
class InlineOpenCvLoops {
public:
    InlineOpenCvLoops();
    ~InlineOpenCvLoops();
    InlineOpenCvLoops(const InlineOpenCvLoops&) = delete;
    InlineOpenCvLoops& operator=(const InlineOpenCvLoops&) = delete;
};

} // namespace verification
