// SPDX-License-Identifier: Apache-2.0
// Listing engine, the written lines: the headings and the records' lines through one line
// buffer, each cell escaped for a terminal and padded in one place, put_cell.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "display_width.h"
#include "list_stages.h"
#include "terminal_text.h"

namespace {

// The line buffer: made at the first line and kept until the process ends. Its size is
// kept with it so that a later run with wider columns (tests, benchmarks) gets a new one.
// At a terminal its end is the room where a field is printed before it is escaped.
free_ptr<char[]> outline;
int64_t outline_size = 0;

// The width a field's print routine is given, so that it writes the value alone and
// put_cell pads it: 1 rather than 0, since busy cuts its letter at the width where the other
// fields only pad to it (an empty value comes as one blank, which the padding or the
// trimming of the line takes in); 0 for the null field.
int value_width(const list_field *f) {
    return std::min(f->width, 1);
}

// The most characters f's print routine writes at value_width.
int64_t value_max(const list_field *f) {
    return std::max(f->text_max, value_width(f));
}

// The most bytes a field can put on one line, heading included: the width is only a
// minimum, and the text fields print up to their capacity, escaped for a terminal up to
// four times that; padded in columns, a text of fewer columns than bytes gets up to a
// whole width of blanks more.
int64_t field_line_max(const list_field *f, cell_output output) {
    if (f == nullptr)
        return 0;
    int64_t heading = f->heading != nullptr ? static_cast<int64_t>(std::strlen(f->heading)) : 0;
    int64_t text = std::max(value_max(f), heading);
    if (output.escaping.on)
        text = static_cast<int64_t>(terminal_escaped_max(static_cast<size_t>(text)));
    int64_t width = static_cast<int64_t>(std::max(0, f->width));
    return std::max(width, text) + (output.columns ? width : 0);
}

// Where a field is printed at a terminal before put_cell escapes it into the line: room for
// the longest text of the columns' fields, and its NUL.
int64_t cell_room(int ncols, const print_column *cols) {
    int64_t room = 0;
    for (int i = 0; i < ncols; i++) {
        for (const list_field *f : {cols[i].line1_field, cols[i].line2_field}) {
            if (f != nullptr)
                room = std::max(room, value_max(f) + 1);
        }
    }
    return room;
}

// One listing's line, and at a terminal the room after it where a field is printed
// (null elsewhere: there a field is printed in its place in the line).
struct line_buffer {
    char *line;
    char *cell;
};

// Makes sure the line buffer holds the longest line these columns can give, and at a
// terminal the room of a field's text after it.
int ensure_outline(int ncols, const print_column *cols, const char *delim, cell_output output,
                   line_buffer *buf) {
    int64_t need = 1;
    int64_t dlen = static_cast<int64_t>(std::strlen(delim));
    for (int i = 0; i < ncols; i++) {
        need += std::max(field_line_max(cols[i].line1_field, output),
                         field_line_max(cols[i].line2_field, output));
        if (i > 0)
            need += dlen;
    }
    int64_t room = output.escaping.on ? cell_room(ncols, cols) : 0;
    need += room;
    if (outline == nullptr || need > outline_size) {
        // Counted in blocks of 1024 so that the size stays an int for any argument length.
        int64_t blocks = std::min<int64_t>((need + 1023) / 1024, INT32_MAX);
        free_ptr<char[]> made(
            static_cast<char *>(config_calloc_check(static_cast<int>(blocks), 1024)));
        if (made == nullptr)
            return STATUS_NO_MEMORY;
        outline = std::move(made);
        outline_size = blocks * 1024;
        if (need > outline_size)
            return STATUS_NO_MEMORY;
    }
    buf->line = outline.get();
    buf->cell = output.escaping.on ? outline.get() + outline_size - room : nullptr;
    return STATUS_OK;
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

// The record's field, printed once: in its place in the line, or at a terminal in the
// cell room, from which put_cell escapes it into the line. Returns the length at dst.
size_t put_field(const list_field *f, list_data *record, int width, cell_output output, char *cell,
                 char *dst) {
    char *text = cell != nullptr ? cell : dst;
    f->print(record, value_width(f), text);
    return put_cell(text, width, output, dst);
}

// One line, through the line buffer, which holds the longest line these columns give.
// Every cell, heading or field, is escaped and padded by put_cell; the one that ends the
// line is not padded, since the trimming of the line's trailing blanks would take it off.
void write_line(const print_column *cols, int heading, int line, const char *delim, int last,
                list_data *record, cell_output output, line_buffer buf, FILE *out) {
    size_t dlen = std::strlen(delim);
    size_t len = 0;
    for (int i = 0; i <= last; i++) {
        if (i > 0) {
            std::memcpy(buf.line + len, delim, dlen);
            len += dlen;
        }
        const list_field *f = field_at(cols, line, i);
        int width = i == last ? 0 : f->width;
        char *dst = buf.line + len;
        len += heading != 0 ? put_cell(f->heading, width, output, dst)
                            : put_field(f, record, width, output, buf.cell, dst);
    }
    while (len > 0 && buf.line[len - 1] == ' ')
        len--;
    buf.line[len] = '\n';
    std::fwrite(buf.line, 1, len + 1, out);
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
    cell_output output = cell_output_for(out);
    line_buffer buf;
    int status = ensure_outline(specs->ncols, cols, delim, output, &buf);
    if (status != STATUS_OK)
        return status;
    int end1 = line_end(specs->ncols, cols, 0, delim);
    int end2 = line_end(specs->ncols, cols, 1, delim);
    for (int i = 0; i < nsel; i++) {
        write_line(cols, 0, 0, delim, end1, selected[i], output, buf, out);
        if (specs->second_line != 0)
            write_line(cols, 0, 1, delim, end2, selected[i], output, buf, out);
    }
    return STATUS_OK;
}

}  // namespace

cell_output cell_output_for(FILE *out) {
    return {terminal_escaping_for(out), locale_is_utf8()};
}

size_t put_cell(std::string_view text, int width, cell_output output, char *dst) {
    size_t n = text.size();
    // In a UTF-8 locale the bytes of a character the platform cut at the field's capacity
    // are escaped too, so that no broken character reaches the screen.
    if (output.escaping.on && needs_terminal_escape(text, output.escaping.utf8, false))
        n = static_cast<size_t>(terminal_escape(text, dst, output.escaping.utf8, false) - dst);
    else if (text.data() != dst)
        std::memcpy(dst, text.data(), n);
    // Beyond ASCII a column is no byte; the column is as wide as the text, never cut.
    size_t used = output.columns && !is_ascii({dst, n}) ? display_width({dst, n}) : n;
    size_t want = static_cast<size_t>(std::max(width, 0));
    if (used < want) {
        std::memset(dst + n, ' ', want - used);
        n += want - used;
    }
    return n;
}

int print_fields(int ncols, const print_column *cols, int heading, int line, const char *delim,
                 list_data *record, FILE *out) {
    cell_output output = cell_output_for(out);
    line_buffer buf;
    int status = ensure_outline(ncols, cols, delim, output, &buf);
    if (status != STATUS_OK)
        return status;
    write_line(cols, heading, line, delim, line_end(ncols, cols, line, delim), record, output, buf,
               out);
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
