# SPDX-License-Identifier: Apache-2.0
# Shared by the bench scripts (sourced, with $dir a scratch folder and $runs set): the
# generated platform files, hyperfine's medians and ratios.

# n attachment points of domain 3: boards SBn and IOn by turns, every fourth a component of
# the board before it (separator "::"); with the separator "--" the same bytes name records
# of no domain instead, so both files have the same size and the same listing. Positions
# and sort orders differ, so the default sort has work to do.
generate() {
    awk -v n="$1" -v sep="$2" 'BEGIN {
        split("CPU MEM PCI IO cpu disk", types, " ")
        print "{\"version\":1,\"domains\":[{\"id\":3,\"tag\":\"bench\",\"state\":22}],"
        print "\"attachment_points\":["
        for (i = 0; i < n; i++) {
            if (i % 4 == 3) {
                id = sprintf("SB%06d%scpu%d", i - 1, sep, i % 8); owner = ""
            } else {
                id = sprintf("%s%06d", i % 2 == 0 ? "SB" : "IO", i)
                owner = sprintf("\"board_id\":%d,\"domain\":3,", i)
            }
            printf "%s{\"ap_id\":\"%s\",%s\"phys_id\":\"/devices/pseudo/dr@0:%s\",", \
                i ? "," : "", id, owner, id
            printf "\"class\":\"%s\",\"type\":\"%s\",\"r_state\":%d,\"o_state\":%d,", \
                i % 2 ? "iob" : "sbd", types[i % 6 + 1], 1 + i % 3, 4 + i % 2
            printf "\"condition\":%d,\"busy\":%s,\"status_time\":%d,", \
                i % 5, i % 11 ? "false" : "true", 1766300000 - i * 37
            printf "\"info\":\"board %d: %d MHz\",\"sort_order\":%d}\n", \
                i, 1200 + i % 7 * 100, (i * 7919) % n
        }
        print "]}"
    }'
}

# The median time of each command, from one hyperfine run that times them all in turn.
medians() {
    hyperfine -N --warmup 2 --runs "$runs" --style none --export-json "$dir/times.json" "$@" \
        >/dev/null 2>&1
    python3 -c 'import json, sys
print(" ".join("%.6f" % r["median"] for r in json.load(open(sys.argv[1]))["results"]))' \
        "$dir/times.json"
}

ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$@"; }

