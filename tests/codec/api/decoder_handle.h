// A public-interface decoder that closes itself at the end of the scope, for the tests.
#pragma once

#include "quillfen/ape.h"

struct Handle {
    qape_decoder* decoder = nullptr;
    ~Handle() { qape_close(decoder); }
};
