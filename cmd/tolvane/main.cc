// Entry point of the tolvane command.
#include "command_line.h"

int main(int argc, char **argv) {
    tolvane_main(argc, argv);
}
