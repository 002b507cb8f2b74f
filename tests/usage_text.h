// SPDX-License-Identifier: Apache-2.0
// The usage text as the program writes it in the C locale: the one copy of the unit and the
// end-to-end tests, written out rather than taken from the program, so that a change of the
// program's text that was not meant fails them.
#ifndef TOLVANE_TESTS_USAGE_TEXT_H
#define TOLVANE_TESTS_USAGE_TEXT_H

inline constexpr const char *USAGE_TEXT =
    "Usage:\n"
    " tolvane -d domain_id|domain_tag [-f] [-y|-n] [-v] [-o hardware_options]\n"
    "\t-c function [-T timeout] [-r retry_count] ap_id...\n"
    " tolvane -d domain_id|domain_tag [-f] [-y|-n] [-v] [-o hardware_options]\n"
    "\t-x hardware_function ap_id...\n"
    " tolvane -d domain_id|domain_tag [-v] [-a] [-s listing_options]\n"
    "\t[-o hardware_options] [-l [ap_id|ap_type...]]\n"
    " tolvane -d domain_id|domain_tag [-v] [-o hardware_options] -t ap_id...\n"
    " tolvane -d domain_id|domain_tag [-v] [-o hardware_options] -h\n"
    "\t[ap_id|ap_type...]\n\n";

#endif
