// SPDX-License-Identifier: Apache-2.0
// Listing engine, the written lines: the headings and the records' lines, through one line
// buffer.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "display_width.h"
#include "list_stages.h"
#include "terminal_text.h"

namespace {

// The line buffer: made at the first line and kept until the process ends. Its size is
// kept with it so that a later run with wider columns (tests, benchmarks) gets a new one.
free_ptr<char[]> outline;
int64_t outline_size = 0;

// How the fields of one listing reach its stream: escaped where it is a terminal, and
// padded in display columns where the locale is UTF-8, whatever the delimiter, so that a
// delimited listing lines up as the default one does.
struct field_output {
    terminal_escaping escaping;
    bool columns;
};

field_output field_output_for(FILE *out) {
    return {terminal_escaping_for(out), locale_is_utf8()};
}

// The most bytes a field can put on one line, heading included: the width is only a
// minimum, and the text fields print up to their capacity, escaped for a terminal up to
// four times that; padded in columns, a text of fewer columns than bytes gets up to a
// whole width of blanks more.
int64_t field_line_max(const list_field *f, const field_output &output) {
    if (f == nullptr)
        return 0;
    int64_t heading = f->heading != nullptr ? static_cast<int64_t>(std::strlen(f->heading)) : 0;
    int64_t text = static_cast<int64_t>(f->text_max);
    if (output.escaping.on)
        text = static_cast<int64_t>(
            terminal_escaped_max(static_cast<size_t>(std::max(0, f->text_max))));
    int64_t width = static_cast<int64_t>(std::max(0, f->width));
    return std::max({width, text, heading}) + (output.columns ? width : 0);
}

// Makes sure the line buffer holds the longest line these columns can give.
int ensure_outline(int ncols, const print_column *cols, const char *delim,
                   const field_output &output) {
    int64_t need = 1;
    int64_t dlen = static_cast<int64_t>(std::strlen(delim));
    for (int i = 0; i < ncols; i++) {
        need += std::max(field_line_max(cols[i].line1_field, output),
                         field_line_max(cols[i].line2_field, output));
        if (i > 0)
            need += dlen;
    }
    if (outline != nullptr && need <= outline_size)
        return STATUS_OK;
    // Counted in blocks of 1024 so that the size stays an int for any argument length.
    int64_t blocks = (need + 1023) / 1024;
    if (blocks > INT32_MAX)
        blocks = INT32_MAX;
    free_ptr<char[]> buf(static_cast<char *>(config_calloc_check(static_cast<int>(blocks), 1024)));
    if (buf == nullptr)
        return STATUS_NO_MEMORY;
    outline = std::move(buf);
    outline_size = blocks * 1024;
    return need <= outline_size ? STATUS_OK : STATUS_NO_MEMORY;
}

const list_field *field_at(const print_column *cols, int line, int i) {
    const list_field *f = line == 0 ? cols[i].line1_field : cols[i].line2_field;
    return f != nullptr ? f : &null_field;
}

// The position whose field ends the line. The blanks that end a line are trimmed, so that
// field is written without its padding; with a delimiter of blanks only, empty positions
// after it end the line too and are not written.
int line_end(int ncols, const print_column *cols, int line, const char *delim) {
    int last = ncols - 1;
    if (std::strspn(delim, " ") == std::strlen(delim)) {
        while (last > 0 && field_at(cols, line, last) == &null_field)
            last--;
    }
    return last;
}

// Pads the n bytes of text at dst with blanks to width, counted in display columns or in
// bytes; a text already as wide is left as it is. Returns the new length.
size_t pad_field(char *dst, size_t n, int width, bool columns) {
    size_t used = columns ? display_width({dst, n}) : n;
    size_t want = static_cast<size_t>(std::max(width, 0));
    if (used < want) {
        std::memset(dst + n, ' ', want - used);
        n += want - used;
    }
    dst[n] = '\0';
    return n;
}

// The field's text alone, escaped for a terminal, then padded to width: the column is as
// wide as the escaped text, never cut shorter. Returns the length written at dst.
size_t write_escaped_field(const list_field *f, list_data *record, int width,
                           const field_output &output, char *dst) {
    // A print routine writes at most text_max characters at width 0.
    static char text[sizeof(list_data::info) + 1];
    size_t n = 0;
    if (f->text_max >= 0 && static_cast<size_t>(f->text_max) < sizeof text) {
        f->print(record, 0, text);
        // In a UTF-8 locale the bytes of a character the platform cut at the field's
        // capacity are escaped too, so that no broken character reaches the screen.
        n = static_cast<size_t>(terminal_escape(text, dst, output.escaping.utf8, false) - dst);
    }
    return pad_field(dst, n, width, output.columns);
}

// The field of n bytes the print routine wrote at dst, padded to width in bytes, made
// what the stream takes: escaped on a terminal, padded in display columns where the
// listing counts them. Beyond its control characters an ASCII text needs neither.
// Returns its length.
size_t settle_field(const list_field *f, list_data *record, int width, const field_output &output,
                    char *dst, size_t n) {
    std::string_view text(dst, n);
    // On a UTF-8 terminal a broken character is among what needs an escape.
    if (output.escaping.on && needs_terminal_escape(text, output.escaping.utf8, false))
        return write_escaped_field(f, record, width, output, dst);
    // Beyond ASCII a column is no byte.
    if (!output.columns || is_ascii(text))
        return n;
    return pad_field(dst, n, width, true);
}

// One line, through the line buffer, which holds the longest line these columns give.
// Fields go to a terminal with their control characters escaped (terminal_text.h), and
// in a UTF-8 locale are padded in display columns (settle_field).
void write_line(const print_column *cols, int heading, int line, const char *delim, int last,
                list_data *record, const field_output &output, FILE *out) {
    char *buf = outline.get();
    size_t dlen = std::strlen(delim);
    size_t len = 0;
    // Held apart from output, which the writes to the line could alias.
    const bool settle = output.escaping.on || output.columns;
    buf[0] = '\0';
    for (int i = 0; i <= last; i++) {
        if (i > 0) {
            std::memcpy(buf + len, delim, dlen + 1);
            len += dlen;
        }
        const list_field *f = field_at(cols, line, i);
        if (heading != 0) {
            int width = i == last ? 0 : f->width;
            int n = std::sprintf(buf + len, "%-*s", width, f->heading);
            size_t written = n > 0 ? static_cast<size_t>(n) : 0;
            if (output.columns && !is_ascii({buf + len, written}))
                written = pad_field(buf + len, written, width, true);
            len += written;
        } else {
            // Width 1 rather than 0 for the field that ends the line: busy cuts its letter
            // at the width, every other field only pads to it.
            int width = i == last ? std::min(f->width, 1) : f->width;
            f->print(record, width, buf + len);
            size_t n = std::strlen(buf + len);
            if (settle)
                n = settle_field(f, record, width, output, buf + len, n);
            len += n;
        }
    }
    while (len > 0 && buf[len - 1] == ' ')
        len--;
    buf[len] = '\n';
    std::fwrite(buf, 1, len + 1, out);
    buf[len] = '\0';
}

// The first line and, when there is a second-line specification, the second line of the
// headings (record null) or of one record.
int print_lines(const list_specs *specs, int heading, const char *delim, list_data *record,
                FILE *out) {
    int status = print_fields(specs->ncols, specs->columns.get(), heading, 0, delim, record, out);
    if (status == STATUS_OK && specs->second_line != 0)
        status = print_fields(specs->ncols, specs->columns.get(), heading, 1, delim, record, out);
    return status;
}

// The line buffer and the ends of the lines are settled once for all the records.
int print_records(const list_specs *specs, list_data *const *selected, int nsel, const char *delim,
                  FILE *out) {
    const print_column *cols = specs->columns.get();
    field_output output = field_output_for(out);
    int status = ensure_outline(specs->ncols, cols, delim, output);
    if (status != STATUS_OK)
        return status;
    int end1 = line_end(specs->ncols, cols, 0, delim);
    int end2 = line_end(specs->ncols, cols, 1, delim);
    for (int i = 0; i < nsel; i++) {
        write_line(cols, 0, 0, delim, end1, selected[i], output, out);
        if (specs->second_line != 0)
            write_line(cols, 0, 1, delim, end2, selected[i], output, out);
    }
    return STATUS_OK;
}

}  // namespace

int print_fields(int ncols, const print_column *cols, int heading, int line, const char *delim,
                 list_data *record, FILE *out) {
    field_output output = field_output_for(out);
    int status = ensure_outline(ncols, cols, delim, output);
    if (status != STATUS_OK)
        return status;
    write_line(cols, heading, line, delim, line_end(ncols, cols, line, delim), record, output, out);
    return STATUS_OK;
}

// Headings are printed also when no record is selected, but never without columns.
int print_text(const list_specs *specs, list_data *const *selected, int nsel, int noheadings,
               const char *delim, FILE *out) {
    if (specs->ncols == 0)
        return STATUS_OK;
    int status = STATUS_OK;
    if (noheadings == 0)
        status = print_lines(specs, 1, delim, nullptr, out);
    if (status == STATUS_OK)
        status = print_records(specs, selected, nsel, delim, out);
    return status;
}
