// SPDX-License-Identifier: Apache-2.0
// Entry point of the tolvane command.
#include "tolvane_main.h"

int main(int argc, char **argv) {
    return tolvane_main(argc, argv);
}
