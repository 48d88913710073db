#pragma once

namespace facecheck {

// Where OpenCV's parallel loops run for the face engine's users in this
// process (a user is one object of the face-comparison component). While at
// most one user lives, on OpenCV's own pool, which spreads one comparison
// over the cores. While several live, each serving its own thread, on the
// thread that starts them: the threads fill the cores without a second pool
// competing with them. OpenCV reports the same thread count either way, and
// OpenCV and its dnn layers cut their work into parts by that count: the
// parts, their arithmetic and so every result stay the same to the bit.
//
// OpenCV keeps the loop setting process-wide, and it may not change while a
// loop runs: it changes only when none of the users' work is under way, as a
// user comes or goes or the last work in progress ends. Every OpenCV call of
// a user runs inside a Work. The setting belongs to the copy of the engine
// that the component library carries; nothing else in the process sets it.
class OpenCvLoops {
public:
    // One user, for its life.
    class User {
    public:
        User();
        ~User();
        User(const User&) = delete;
        User& operator=(const User&) = delete;
    };

    // A user's OpenCV work in progress, for its life.
    class Work {
    public:
        Work();
        ~Work();
        Work(const Work&) = delete;
        Work& operator=(const Work&) = delete;
    };
};

} // namespace facecheck
