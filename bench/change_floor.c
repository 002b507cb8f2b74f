// SPDX-License-Identifier: Apache-2.0
/*
 * The least that an atomic replace of the platform file costs for one change, the floor of
 * scripts/bench-change: read the file whole, find the r_state value of the record with the
 * given ap_id by a plain byte search (in the generated file, compact or in json.dump's
 * layout: blanks may follow a colon), write a temporary file beside it with that value
 * replaced, fsync it, rename it over the file and fsync the folder.
 * Usage: change_floor FILE AP_ID NEW_VALUE   (NEW_VALUE as JSON, e.g. '"connected"')
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void fail(const char *what, const char *name) {
    if (errno != 0)
        fprintf(stderr, "change_floor: %s %s: %s\n", what, name, strerror(errno));
    else
        fprintf(stderr, "change_floor: %s %s\n", what, name);
    exit(1);
}

static char *read_whole(const char *path, size_t *size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        fail("cannot read", path);
    char *bytes = malloc((size_t)st.st_size + 1);
    if (bytes == NULL)
        fail("no memory for", path);
    size_t done = 0;
    while (done < (size_t)st.st_size) {
        ssize_t got = read(fd, bytes + done, (size_t)st.st_size - done);
        if (got <= 0)
            fail("cannot read", path);
        done += (size_t)got;
    }
    close(fd);
    bytes[done] = '\0';
    *size = done;
    return bytes;
}

static void write_all(int fd, const char *bytes, size_t size, const char *path) {
    while (size > 0) {
        ssize_t put = write(fd, bytes, size);
        if (put <= 0)
            fail("cannot write", path);
        bytes += put;
        size -= (size_t)put;
    }
}

/* JSON's blanks: json.dump's layout puts one after each colon and comma. */
static int is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

static const char *skip_blanks(const char *at, const char *end) {
    while (at < end && is_blank(*at))
        at++;
    return at;
}

/* The start of the "ap_id" key whose value is the text at value, else NULL. */
static const char *ap_id_key_before(const char *bytes, const char *value) {
    static const char key[] = "\"ap_id\"";
    const char *at = value;
    while (at > bytes && is_blank(at[-1]))
        at--;
    if (at == bytes || at[-1] != ':')
        return NULL;
    at--;
    if ((size_t)(at - bytes) < sizeof key - 1 ||
        memcmp(at - (sizeof key - 1), key, sizeof key - 1) != 0)
        return NULL;
    return at - (sizeof key - 1);
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: change_floor FILE AP_ID NEW_VALUE\n");
        return 2;
    }
    const char *path = argv[1];
    size_t size;
    char *bytes = read_whole(path, &size);

    /* The ap_id quoted, so that SB000002 does not match SB000002::cpu3; a match is the
       record's only where an "ap_id" key and its colon stand before it. */
    size_t key_len = strlen(argv[2]) + sizeof "\"\"" - 1;
    char *key = malloc(key_len + 1);
    if (key == NULL)
        fail("no memory for", path);
    snprintf(key, key_len + 1, "\"%s\"", argv[2]);
    errno = 0;
    const char *record = NULL;
    const char *found = bytes;
    while (record == NULL &&
           (found = memmem(found, size - (size_t)(found - bytes), key, key_len)) != NULL) {
        record = ap_id_key_before(bytes, found);
        found += key_len;
    }
    if (record == NULL)
        fail("no record of ap_id", argv[2]);
    const char *next =
        memmem(found, size - (size_t)(found - bytes), "\"ap_id\":", sizeof "\"ap_id\":" - 1);
    const char *end = next != NULL ? next : bytes + size;
    const char *value =
        memmem(record, (size_t)(end - record), "\"r_state\":", sizeof "\"r_state\":" - 1);
    if (value == NULL)
        fail("no r_state in the record of", argv[2]);
    value = skip_blanks(value + sizeof "\"r_state\":" - 1, end);
    size_t old_len = strcspn(value, ",}");

    size_t tmp_len = strlen(path) + sizeof ".floor-tmp";
    char *tmp = malloc(tmp_len);
    if (tmp == NULL)
        fail("no memory for", path);
    snprintf(tmp, tmp_len, "%s.floor-tmp", path);
    int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("cannot create", tmp);
    write_all(fd, bytes, (size_t)(value - bytes), tmp);
    write_all(fd, argv[3], strlen(argv[3]), tmp);
    write_all(fd, value + old_len, size - (size_t)(value + old_len - bytes), tmp);
    if (fsync(fd) != 0 || close(fd) != 0)
        fail("cannot flush", tmp);
    if (rename(tmp, path) != 0)
        fail("cannot rename over", path);

    char *folder_name = strdup(path);
    if (folder_name == NULL)
        fail("no memory for", path);
    int folder = open(dirname(folder_name), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0)
        fail("cannot flush the folder of", path);
    close(folder);
    free(folder_name);
    free(tmp);
    free(key);
    free(bytes);
    return 0;
}
