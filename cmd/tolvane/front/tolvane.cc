// SPDX-License-Identifier: Apache-2.0
// Shared helpers of the tolvane command: the one allocation routine.
#include "tolvane.h"

#include <cstdio>
#include <cstdlib>

#include "message.h"

void *config_calloc_check(int count, int size) {
    // calloc(0, ...) may return null; ask for one byte so zero elements still succeed.
    void *p = nullptr;
    if (count >= 0 && size >= 0) {
        size_t n = static_cast<size_t>(count);
        size_t s = static_cast<size_t>(size);
        p = (n == 0 || s == 0) ? std::calloc(1, 1) : std::calloc(n, s);
    }
    if (p == nullptr) {
        // The form agrees with the bytes asked for; the text is looked up by ngettext, so it
        // is written as a frame.
        const unsigned long bytes = count > 0 && size > 0 ? static_cast<unsigned long>(count) *
                                                                static_cast<unsigned long>(size)
                                                          : 0;
        print_frame(stderr,
                    // TRANSLATORS: the command name (tolvane), the number of elements asked
                    // for, then the size of one; the form goes with their product.
                    ngettext("%1$s: memory allocation failed (%2$d*%3$d byte)\n",
                             "%1$s: memory allocation failed (%2$d*%3$d bytes)\n", bytes),
                    cmdname, count, size);
    }
    return p;
}
