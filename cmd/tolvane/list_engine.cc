// SPDX-License-Identifier: Apache-2.0
// Listing engine: operand pieces, record matching, selection, sorting and the printed lines.
#include "list_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "display_width.h"
#include "list_json.h"
#include "message.h"
#include "operand.h"
#include "report.h"
#include "terminal_text.h"

namespace {

// The sort keys for ldata_compare, which qsort hands only the two elements.
sort_key *sort_list = nullptr;
int nsort_list = 0;

// The line buffer: made at the first line and kept until the process ends. Its size is
// kept with it so that a later run with wider columns (tests, benchmarks) gets a new one.
free_ptr<char[]> outline;
int64_t outline_size = 0;

// Resets the comparator's keys on every way out of the engine.
struct sort_list_guard {
    ~sort_list_guard() {
        sort_list = nullptr;
        nsort_list = 0;
    }
};

template <typename T>
free_ptr<T[]> alloc_array(int count) {
    return free_ptr<T[]>(static_cast<T *>(config_calloc_check(count, static_cast<int>(sizeof(T)))));
}

// A text field of a record, read no further than its capacity.
template <size_t N>
std::string_view field_view(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

// The base part of an ap_id: everything before its first "::".
std::string_view base_part(std::string_view text) {
    return text.substr(0, text.find(DYN_SEP));
}

// log_id as a terminated text, as rconfig_ap_id_cmp needs it; its field may hold no NUL.
struct log_id_text {
    char text[sizeof(list_data::log_id) + 1];
    explicit log_id_text(const list_data *rec) {
        std::string_view v = field_view(rec->log_id);
        std::memcpy(text, v.data(), v.size());
        text[v.size()] = '\0';
    }
};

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

void report_unknown_field(const char *name) {
    // Positional arguments, so that a translation may reorder them.
    // TRANSLATORS: the command name, then the field name as given.
    print_message(stderr, N_("%1$s: field \"%2$s\" unknown\n"), cmdname, name);
}

}  // namespace

const sort_key *engine_sort_list() {
    return sort_list;
}

int count_fields(const char *text, char sep) {
    if (text == nullptr || *text == '\0')
        return 0;
    int n = 1;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == sep)
            n++;
    }
    return n;
}

char *get_field(char **cursor) {
    if (*cursor == nullptr || **cursor == '\0')
        return nullptr;
    char *name = *cursor;
    char *colon = std::strchr(name, ':');
    if (colon == nullptr) {
        *cursor = nullptr;
        return name;
    }
    *colon = '\0';
    *cursor = colon + 1;
    return *name == '\0' ? nullptr : name;
}

int process_sort_fields(int nkeys, sort_key *keys, char *spec) {
    int result = 0;
    char *cursor = spec;
    for (int i = 0; i < nkeys; i++) {
        char *name = get_field(&cursor);
        keys[i].reverse = 0;
        keys[i].field = &null_field;
        if (name == nullptr)
            continue;
        if (*name == '-') {
            keys[i].reverse = 1;
            name++;
        }
        const list_field *f = find_field(name);
        if (f != nullptr) {
            keys[i].field = f;
        } else {
            report_unknown_field(name);
            result = 1;
        }
    }
    return result;
}

int process_fields(int ncols, print_column *cols, int line, char *spec) {
    int result = 0;
    char *cursor = spec;
    for (int i = 0; i < ncols; i++) {
        char *name = get_field(&cursor);
        const list_field *f = &null_field;
        if (name != nullptr) {
            const list_field *found = find_field(name);
            if (found != nullptr) {
                f = found;
            } else {
                report_unknown_field(name);
                result = 1;
            }
        }
        if (line == 0)
            cols[i].line1_field = f;
        else
            cols[i].line2_field = f;
    }
    return result;
}

namespace {

// The two ap_ids of a record as a piece is compared with them: whole, up to each field's
// capacity, or (strip) cut at their first "::" as a length. Each is read only when a
// piece of its kind asks for it, and then once for all the pieces.
class record_ids {
  public:
    record_ids(const list_data *rec, int strip) : rec_(rec), strip_(strip != 0) {}
    record_ids(const record_ids &) = delete;
    record_ids &operator=(const record_ids &) = delete;

    std::string_view phys() {
        if (!phys_read_) {
            phys_ = field_view(rec_->phys_id);
            if (strip_)
                phys_ = base_part(phys_);
            phys_read_ = true;
        }
        return phys_;
    }
    // The logical ap_id as a terminated text, as rconfig_ap_id_cmp needs it.
    const char *log() {
        if (!log_) {
            log_.emplace(rec_);
            if (strip_)
                remove_dyn(log_->text);
            log_has_dyn_ = get_dyn(log_->text) != nullptr;
        }
        return log_->text;
    }
    bool log_has_dyn() {
        log();
        return log_has_dyn_;
    }

  private:
    const list_data *rec_;
    bool strip_;
    std::optional<log_id_text> log_;  // copied at the first use
    std::string_view phys_;
    bool phys_read_ = false;
    bool log_has_dyn_ = false;
};

// Whether the piece requests the record: the one comparison that both lists the record
// and counts the piece as answered.
bool piece_requests(const list_entry &piece, record_ids &ids) {
    switch (piece.kind) {
        case ARG_PHYSICAL_AP_ID:
            return ids.phys() == piece.item.piece;
        case ARG_LOGICAL_AP_ID:
            return rconfig_ap_id_cmp(domainId, CALL_FLAG_OPERANDS, piece.item.piece, ids.log()) ==
                   0;
        case ARG_AP_TYPE:
            return !ids.log_has_dyn() && std::string_view(ids.log()).starts_with(piece.item.piece);
        default:
            return false;
    }
}

// Whether either ap_id of the record has a dynamic part, which the strip pass cuts off.
bool has_dynamic_part(const list_data *rec) {
    return field_view(rec->log_id).find(DYN_SEP) != std::string_view::npos ||
           field_view(rec->phys_id).find(DYN_SEP) != std::string_view::npos;
}

}  // namespace

void arg_got_resp(list_entry *piece, const list_entry *records, int nrecords, int list_all) {
    if (nrecords <= 0 || piece->kind == ARG_INVALID)
        return;
    // Answered exactly when the piece requests a record in either pass of the selection;
    // the strip pass of a record without a dynamic part would repeat the first.
    for (int i = 0; i < nrecords; i++) {
        const list_data *rec = records[i].item.record;
        record_ids whole(rec, 0);
        bool answers = piece_requests(*piece, whole);
        if (!answers && list_all != 0 && has_dynamic_part(rec)) {
            record_ids base(rec, 1);
            answers = piece_requests(*piece, base);
        }
        if (answers) {
            piece->flag = 1;
            return;
        }
    }
}

void out_was_req(list_entry *record, const list_entry *pieces, int npieces, int strip) {
    if (npieces <= 0) {
        record->flag = 1;
        return;
    }
    record_ids ids(record->item.record, strip);
    for (int i = 0; i < npieces; i++) {
        if (piece_requests(pieces[i], ids)) {
            record->flag = 1;
            return;
        }
    }
}

void do_post_filter(list_entry *record, const list_filter *filter, int *nsel) {
    if (record->flag != 1)
        return;
    for (int i = 0; i < N_FIELDS; i++) {
        // A field that selects nothing takes every record: its compare answers 0 unread.
        if (filter->match_state[i] == MATCH_NONE)
            continue;
        if (all_fields[i].compare(&filter->ldata, record->item.record, filter->match_state[i]) !=
            0) {
            record->flag = 0;
            return;
        }
    }
    (*nsel)++;
}

int ldata_compare(const void *left, const void *right) {
    const list_data *l = *static_cast<list_data *const *>(left);
    const list_data *r = *static_cast<list_data *const *>(right);
    for (int i = 0; i < nsort_list; i++) {
        int c = sort_list[i].field->compare(l, r, MATCH_SORT);
        if (c != 0)
            return sort_list[i].reverse != 0 ? (c < 0 ? 1 : -1) : c;
    }
    return 0;
}

namespace {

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

void report_no_response(const list_entry *pieces, int npieces) {
    bool flushed = false;
    for (int i = 0; i < npieces; i++) {
        if (pieces[i].flag == 0) {
            // The listing comes first where both streams share one file.
            if (!flushed)
                flush_stdout();
            flushed = true;
            // TRANSLATORS: the operand that no attachment point answers to.
            print_message(stderr, N_("%s: No matching library found\n"), pieces[i].item.piece);
        }
    }
}

namespace {

// What one run of the engine owns between its stages; freed when the run ends.
struct list_run {
    free_ptr<sort_key[]> keys;
    free_ptr<print_column[]> columns;
    int ncols = 0;
    int second_line = 0;  // 1 when the second-line specification has positions
    free_ptr<list_entry[]> pieces;
    int npieces = 0;
    free_ptr<list_entry[]> records;
    int nrecords = 0;
    free_ptr<list_data *[]> selected;
    int nsel = 0;
};

// Sort keys and columns from the three specifications. Every unknown name is reported,
// sort keys first, and then once the list of valid names (STATUS_ERROR).
int resolve_fields(list_run *run, char *sort, char *cols, char *cols2) {
    int error = 0;
    sort_list = nullptr;
    nsort_list = count_fields(sort, ':');
    if (nsort_list != 0) {
        run->keys = alloc_array<sort_key>(nsort_list);
        if (run->keys == nullptr)
            return STATUS_NO_MEMORY;
        sort_list = run->keys.get();
        error |= process_sort_fields(nsort_list, sort_list, sort);
    }
    int n2 = count_fields(cols2, ':');
    run->ncols = std::max(count_fields(cols, ':'), n2);
    run->second_line = n2 != 0 ? 1 : 0;
    if (run->ncols != 0) {
        run->columns = alloc_array<print_column>(run->ncols);
        if (run->columns == nullptr)
            return STATUS_NO_MEMORY;
        error |= process_fields(run->ncols, run->columns.get(), 0, cols);
        if (run->second_line != 0)
            error |= process_fields(run->ncols, run->columns.get(), 1, cols2);
    }
    if (error != 0) {
        usage_field();
        return STATUS_ERROR;
    }
    return STATUS_OK;
}

// Cuts one operand of the given positions at its blanks into pieces; returns the count.
int cut_operand(char *arg, int positions, list_entry *pieces) {
    char *p = arg;
    for (int k = 0; k < positions; k++) {
        pieces[k].item.piece = p;
        if (k + 1 < positions) {
            char *blank = std::strchr(p, ' ');
            *blank = '\0';
            p = blank + 1;
        }
    }
    return positions;
}

// The operand pieces, each classified once here rather than once per record.
int make_pieces(list_run *run, int nargs, char **args) {
    for (int i = 0; i < nargs; i++)
        run->npieces += count_fields(args[i], ' ');
    if (run->npieces == 0)
        return STATUS_OK;
    run->pieces = alloc_array<list_entry>(run->npieces);
    if (run->pieces == nullptr)
        return STATUS_NO_MEMORY;
    int n = 0;
    for (int i = 0; i < nargs; i++)
        n += cut_operand(args[i], count_fields(args[i], ' '), run->pieces.get() + n);
    // Only once every operand is cut: a piece's text ends at its blank.
    for (int i = 0; i < run->npieces; i++)
        run->pieces[i].kind = find_arg_type(run->pieces[i].item.piece);
    return STATUS_OK;
}

// Record entries: references into the caller's array, never copies.
int make_record_entries(list_run *run, list_data *records, int nlist) {
    run->records = alloc_array<list_entry>(nlist);
    if (run->records == nullptr)
        return STATUS_NO_MEMORY;
    run->nrecords = nlist;
    for (int i = 0; i < nlist; i++)
        run->records[i].item.record = &records[i];
    return STATUS_OK;
}

// Marks the pieces that some record answers.
void match_pieces(list_run *run, int list_all) {
    for (int i = 0; i < run->npieces; i++)
        arg_got_resp(&run->pieces[i], run->records.get(), run->nrecords, list_all);
}

// Flags the records that some piece requests (with list-all, once more by base parts for
// those left out) and that pass the selection filter; counts them in nsel.
void filter_records(list_run *run, const list_filter *filter, int list_all) {
    run->nsel = 0;
    for (int i = 0; i < run->nrecords; i++) {
        list_entry *entry = &run->records[i];
        out_was_req(entry, run->pieces.get(), run->npieces, 0);
        if (entry->flag == 0 && list_all != 0)
            out_was_req(entry, run->pieces.get(), run->npieces, 1);
        if (entry->flag == 1)
            do_post_filter(entry, filter, &run->nsel);
    }
}

// The selected records' references, in the order of the array (none is no failure).
int collect_selected(list_run *run) {
    run->selected = alloc_array<list_data *>(run->nsel);
    if (run->selected == nullptr)
        return STATUS_NO_MEMORY;
    int k = 0;
    for (int i = 0; i < run->nrecords && k < run->nsel; i++) {
        if (run->records[i].flag == 1)
            run->selected[k++] = run->records[i].item.record;
    }
    return STATUS_OK;
}

// A selected record and the number its sort keys give it.
struct numbered_record {
    uint64_t number;
    list_data *record;
};

// Where at most two keys sort, each by an integer of the record (keys of the null field
// compare equal and count for nothing), one number per record whose order is theirs: the
// first key's integer, order-preserving as unsigned and complemented when reversed, above
// the second's. False where the keys need ldata_compare.
bool sort_numbers(const sort_key *keys, int nkeys, const sort_key **used, int *nused) {
    *nused = 0;
    for (int i = 0; i < nkeys; i++) {
        if (keys[i].field == &null_field)
            continue;
        if (keys[i].field->sort_number == nullptr || *nused == 2)
            return false;
        used[(*nused)++] = &keys[i];
    }
    return true;
}

// Moves only the references. Where the keys allow it, each record is read once for its
// number and the references are sorted by the numbers, in the stable order that qsort
// gives with ldata_compare; else ldata_compare reads the keys from sort_list.
int sort_selected(list_run *run) {
    if (nsort_list == 0 || run->nsel <= 1)
        return STATUS_OK;
    const sort_key *used[2];
    int nused = 0;
    if (!sort_numbers(sort_list, nsort_list, used, &nused)) {
        std::qsort(run->selected.get(), run->nsel, sizeof(list_data *), ldata_compare);
        return STATUS_OK;
    }
    free_ptr<numbered_record[]> numbered = alloc_array<numbered_record>(run->nsel);
    if (numbered == nullptr)
        return STATUS_NO_MEMORY;
    for (int i = 0; i < run->nsel; i++) {
        list_data *rec = run->selected[i];
        uint64_t number = 0;
        for (int k = 0; k < 2; k++) {
            uint32_t part = 0;
            if (k < nused) {
                part = static_cast<uint32_t>(rec->*(used[k]->field->sort_number)) ^ 0x80000000u;
                if (used[k]->reverse != 0)
                    part = ~part;
            }
            number = number << 32 | part;
        }
        numbered[i] = {number, rec};
    }
    std::stable_sort(
        numbered.get(), numbered.get() + run->nsel,
        [](const numbered_record &a, const numbered_record &b) { return a.number < b.number; });
    for (int i = 0; i < run->nsel; i++)
        run->selected[i] = numbered[i].record;
    return STATUS_OK;
}

// The first line and, when there is a second-line specification, the second line of the
// headings (record null) or of one record.
int print_lines(const list_run *run, int heading, const char *delim, list_data *record, FILE *out) {
    int status = print_fields(run->ncols, run->columns.get(), heading, 0, delim, record, out);
    if (status == STATUS_OK && run->second_line != 0)
        status = print_fields(run->ncols, run->columns.get(), heading, 1, delim, record, out);
    return status;
}

// Headings are printed also when no record is selected, but never without columns.
int print_headings(const list_run *run, int noheadings, const char *delim, FILE *out) {
    if (noheadings != 0 || run->ncols == 0)
        return STATUS_OK;
    return print_lines(run, 1, delim, nullptr, out);
}

// The line buffer and the ends of the lines are settled once for all the records.
int print_records(const list_run *run, const char *delim, FILE *out) {
    if (run->ncols == 0)
        return STATUS_OK;
    const print_column *cols = run->columns.get();
    field_output output = field_output_for(out);
    int status = ensure_outline(run->ncols, cols, delim, output);
    if (status != STATUS_OK)
        return status;
    int end1 = line_end(run->ncols, cols, 0, delim);
    int end2 = line_end(run->ncols, cols, 1, delim);
    for (int i = 0; i < run->nsel; i++) {
        write_line(cols, 0, 0, delim, end1, run->selected[i], output, out);
        if (run->second_line != 0)
            write_line(cols, 0, 1, delim, end2, run->selected[i], output, out);
    }
    return STATUS_OK;
}

// The text printer: headings, then one or two lines per record.
int print_text(const list_run *run, int noheadings, const char *delim, FILE *out) {
    int status = print_headings(run, noheadings, delim, out);
    if (status == STATUS_OK)
        status = print_records(run, delim, out);
    return status;
}

// The fields of a JSON listing: those of the first line, then those of the second, each
// once and without the empty positions; every row of the table when every_field is set.
// There are never more than N_FIELDS.
int json_fields(const list_run *run, bool every_field, const list_field **fields) {
    if (every_field) {
        for (int i = 0; i < N_FIELDS; i++)
            fields[i] = &all_fields[i];
        return N_FIELDS;
    }
    int n = 0;
    auto add = [&](const list_field *f) {
        if (f == nullptr || f == &null_field || std::find(fields, fields + n, f) != fields + n)
            return;
        fields[n++] = f;
    };
    for (int i = 0; i < run->ncols; i++)
        add(run->columns[i].line1_field);
    for (int i = 0; run->second_line != 0 && i < run->ncols; i++)
        add(run->columns[i].line2_field);
    return n;
}

// The JSON printer: one document, whether or not any record was selected.
void print_json(const list_run *run, bool every_field, FILE *out) {
    const list_field *fields[N_FIELDS];
    int nfields = json_fields(run, every_field, fields);
    print_json_listing(run->selected.get(), run->nsel, fields, nfields, out);
}

// The stages both printers share: the fields and sort keys, the pieces, the record
// entries, matching, the selection filter, and the selected references in sorted order.
// Every allocation but the text printer's line buffer is made here, before anything is
// written.
int select_records(list_run *run, int nargs, char **args, list_data *records, int nlist, char *sort,
                   char *cols, char *cols2, const list_filter *filter, int list_all) {
    int status = resolve_fields(run, sort, cols, cols2);
    if (status == STATUS_OK)
        status = make_pieces(run, nargs, args);
    if (status == STATUS_OK)
        status = make_record_entries(run, records, nlist);
    if (status != STATUS_OK)
        return status;
    match_pieces(run, list_all);
    filter_records(run, filter, list_all);
    status = collect_selected(run);
    if (status != STATUS_OK)
        return status;
    return sort_selected(run);
}

}  // namespace

int do_config_list(int nargs, char **args, list_data *records, int nlist, char *sort, char *cols,
                   char *cols2, int noheadings, const char *delim, list_filter *filter,
                   int list_all) {
    return do_config_list_stream(nargs, args, records, nlist, sort, cols, cols2, noheadings, delim,
                                 filter, list_all, stdout);
}

// A successful list request with no records goes through the same steps as any other:
// the headings (unless suppressed), no record lines, a report for every operand piece,
// and STATUS_OK. A script then sees the same shape of output as for a filter that
// selected nothing.
int do_config_list_stream(int nargs, char **args, list_data *records, int nlist, char *sort,
                          char *cols, char *cols2, int noheadings, const char *delim,
                          list_filter *filter, int list_all, FILE *out) {
    sort_list_guard guard;
    list_run run;
    int status =
        select_records(&run, nargs, args, records, nlist, sort, cols, cols2, filter, list_all);
    if (status == STATUS_OK)
        status = print_text(&run, noheadings, delim, out);
    if (status != STATUS_OK)
        return status;
    // Only after a complete listing: a failed line leaves the pieces unreported.
    report_no_response(run.pieces.get(), run.npieces);
    return STATUS_OK;
}

int do_config_list_json(int nargs, char **args, list_data *records, int nlist, char *sort,
                        char *cols, char *cols2, list_filter *filter, int list_all, FILE *out) {
    sort_list_guard guard;
    list_run run;
    // A record must stay identifiable: cols2 alone adds to every field, which it names anyway.
    bool every_field = cols == nullptr;
    int status =
        select_records(&run, nargs, args, records, nlist, sort, cols, cols2, filter, list_all);
    if (status != STATUS_OK)
        return status;
    print_json(&run, every_field, out);
    report_no_response(run.pieces.get(), run.npieces);
    return STATUS_OK;
}
