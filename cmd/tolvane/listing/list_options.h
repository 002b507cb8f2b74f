// SPDX-License-Identifier: Apache-2.0
// Listing options: splitting the -s suboptions, and the selection filter with its
// class prefilter built from the select and match suboptions.
#ifndef TOLVANE_LIST_OPTIONS_H
#define TOLVANE_LIST_OPTIONS_H

#include "fields.h"

// 1 when every suboption was accepted, 0 otherwise; cuts text in place. "noheadings" and
// "json" set their switches to 1.
int extract_list_suboptions(char *text, char **sort, char **cols, char **cols2, int *noheadings,
                            char **delim, char **select, char **match, int *json);

void print_sub_opt_err(int code, const char *command_name, const char *suboption);

// Sets up the filter's match states and values; *prefilter receives an allocated
// "class=..." text or null.
int setup_filter(const char *select, const char *match, list_filter *filter, char **prefilter);

int parse_select_opt(const char *select, list_filter *filter, int state);
int set_attrval(const char *name, const char *value, list_filter *filter, int state);
int setup_prefilter(list_filter *filter, char **prefilter);
// Reports a suboption that means nothing for a JSON listing ("delim", "noheadings").
void print_json_excludes(const char *command_name, const char *suboption);

void print_match_needs_select(const char *command_name, const char *match_keyword,
                              const char *select_keyword);

#endif
