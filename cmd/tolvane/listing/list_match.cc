// SPDX-License-Identifier: Apache-2.0
// Listing engine, operand matching: the operand pieces, which records they request and
// which of those the selection filter passes, and the report of the pieces left unanswered.
#include <cstring>
#include <optional>
#include <string_view>

#include "list_stages.h"
#include "message.h"
#include "operand.h"
#include "report.h"

namespace {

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

// Marks the pieces that some record answers.
void match_pieces(list_selection *sel, int list_all) {
    for (int i = 0; i < sel->npieces; i++)
        arg_got_resp(&sel->pieces[i], sel->records.get(), sel->nrecords, list_all);
}

// Flags the records that some piece requests (with list-all, once more by base parts for
// those left out) and that pass the selection filter; counts them in nsel.
void filter_records(list_selection *sel, const list_filter *filter, int list_all) {
    sel->nsel = 0;
    for (int i = 0; i < sel->nrecords; i++) {
        list_entry *entry = &sel->records[i];
        out_was_req(entry, sel->pieces.get(), sel->npieces, 0);
        if (entry->flag == 0 && list_all != 0)
            out_was_req(entry, sel->pieces.get(), sel->npieces, 1);
        if (entry->flag == 1)
            do_post_filter(entry, filter, &sel->nsel);
    }
}

// The selected records' references, in the order of the array (none is no failure).
int collect_selected(list_selection *sel) {
    sel->selected = alloc_array<list_data *>(sel->nsel);
    if (sel->selected == nullptr)
        return STATUS_NO_MEMORY;
    int k = 0;
    for (int i = 0; i < sel->nrecords && k < sel->nsel; i++) {
        if (sel->records[i].flag == 1)
            sel->selected[k++] = sel->records[i].item.record;
    }
    return STATUS_OK;
}

}  // namespace

int make_pieces(list_selection *sel, int nargs, char **args) {
    for (int i = 0; i < nargs; i++)
        sel->npieces += count_fields(args[i], ' ');
    if (sel->npieces == 0)
        return STATUS_OK;
    sel->pieces = alloc_array<list_entry>(sel->npieces);
    if (sel->pieces == nullptr)
        return STATUS_NO_MEMORY;
    int n = 0;
    for (int i = 0; i < nargs; i++)
        n += cut_operand(args[i], count_fields(args[i], ' '), sel->pieces.get() + n);
    // Only once every operand is cut: a piece's text ends at its blank.
    for (int i = 0; i < sel->npieces; i++)
        sel->pieces[i].kind = find_arg_type(sel->pieces[i].item.piece);
    return STATUS_OK;
}

// References into the caller's array, never copies.
int make_record_entries(list_selection *sel, list_data *records, int nlist) {
    sel->records = alloc_array<list_entry>(nlist);
    if (sel->records == nullptr)
        return STATUS_NO_MEMORY;
    sel->nrecords = nlist;
    for (int i = 0; i < nlist; i++)
        sel->records[i].item.record = &records[i];
    return STATUS_OK;
}

int select_requested(list_selection *sel, const list_filter *filter, int list_all) {
    match_pieces(sel, list_all);
    filter_records(sel, filter, list_all);
    return collect_selected(sel);
}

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
