#pragma once

#include "support/TempFolder.h"

// A temporary folder removed with everything in it at the end of a test.
struct TempFolder : testsupport::TempFolder {
    TempFolder()
        : testsupport::TempFolder("candicam-component")
    {
    }
};
