#include "grading/source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "encoding/decoder.h"
#include "encoding/sniff.h"
#include "fails_bench/class_file_error.h"
#include "grading/worker_pool.h"
#include "text/line_frame.h"
#include "workbook/limits.h"
#include "workbook/workbook.h"

namespace fails_bench {

struct Class_source_state {
    Decoder_ptr text;
    std::string head;  // the first bytes, read to tell a workbook, handed out first
    std::size_t head_at = 0;
    bool ended = false;  // the input ended within its first bytes: it is not read again
    Workbook_ptr book;
};

namespace {

// The first bytes of the input, up to enough to tell its kind; ended is set where the
// input ends within them (a terminal's end of file is said once).
std::string read_head(const Read_some& read_some, bool& ended)
{
    constexpr std::size_t kHead = kSniffBytes;
    std::string head(kHead, '\0');
    std::size_t got = 0;
    while (got != kHead) {
        const std::size_t n = read_some(&head[got], kHead - got);
        if (n == 0) {
            ended = true;
            break;
        }
        got += n;
    }
    head.resize(got);
    return head;
}

// The rest of the input after head, read whole: a workbook from a pipe is read in place
// only once it is all in memory, and so only up to kMaxPipedWorkbookBytes.
std::string read_all(std::string head, const Read_some& read_some)
{
    // The room is grown by doubling, and each byte of it cleared once: a pipe that hands out
    // a few bytes a read costs no more than one that fills every read. One byte past the
    // limit tells a workbook too large.
    constexpr std::size_t kLeastRoom = std::size_t{64} << 10;
    constexpr auto kMost = static_cast<std::size_t>(kMaxPipedWorkbookBytes) + 1;
    std::size_t filled = head.size();
    for (;;) {
        if (head.size() - filled < kLeastRoom && head.size() < kMost) {
            head.resize(std::min(std::max(2 * head.size(), filled + kLeastRoom), kMost));
        }
        const std::size_t n = read_some(&head[filled], head.size() - filled);
        if (n == 0) {
            head.resize(filled);
            return head;
        }
        filled += n;
        if (filled == kMost) {
            throw Class_file_error(0, "",
                                   "the workbook comes through a pipe and is larger than " +
                                       std::to_string(kMaxPipedWorkbookBytes >> 20) +
                                       " MiB, which are all that are held in memory: give it "
                                       "as a file, which is read in place");
        }
    }
}

bool is_regular_file(int fd)
{
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The sheet read, and each setting the caller gave that the workbook tells otherwise.
void tell_workbook(const Class_source& source, const Grading_options& given,
                   const Csv_dialect& caller, const Note_remark& remark)
{
    if (!remark) {
        return;
    }
    if (given.sheet.empty()) {
        const Sheet_pick& pick = workbook_sheet_pick(*source.state->book);
        std::string why;
        switch (pick.reason) {
            case Sheet_reason::named:
            case Sheet_reason::first:
                why = "its first sheet, " + quoted(source.sheet);
                break;
            case Sheet_reason::opened_on:
                why = "the sheet it opens on, " + quoted(source.sheet);
                break;
            case Sheet_reason::first_visible:
                why = "its first visible sheet, " + quoted(source.sheet) + ", since " +
                      (pick.hidden_opened_on ? "the sheet it opens on, " : "its first sheet, ") +
                      quoted(pick.hidden) + ", is hidden";
                break;
        }
        remark({0, "a workbook: reading " + why, Setting::none, Remedy::other_sheet});
    }
    const Csv_dialect& told = source.dialect;
    const auto overruled = [](const auto& given_setting, const auto& told_setting) {
        return given_setting.by == Told_by::caller && told_setting.by == Told_by::input;
    };
    const Decimal_mark decimal = caller.decimal.value;
    for (const auto& [set, setting] :
         {std::pair<bool, Setting>{overruled(caller.encoding, told.encoding), Setting::encoding},
          {overruled(caller.separator, told.separator), Setting::separator},
          {overruled(caller.input, told.input) && caller.input.value == Input_kind::plain,
           Setting::input_plain},
          {overruled(caller.decimal, told.decimal) && decimal == Decimal_mark::comma,
           Setting::decimal_comma},
          {overruled(caller.decimal, told.decimal) && decimal == Decimal_mark::point,
           Setting::decimal_point}}) {
        if (set) {
            remark({0, "does not apply to a workbook, whose cells are read as they are stored",
                    setting, Remedy::none});
        }
    }
}

}  // namespace

Class_source open_class_source(const Read_some& read_some, int fd, const Grading_options& options)
{
    Class_source source;
    source.state = std::make_shared<Class_source_state>();
    Class_source_state* const state = source.state.get();
    const Note_remark remark = remarks_of(options);
    const Csv_dialect caller = caller_dialect(options);
    state->head = read_head(read_some, state->ended);
    if (sniff(state->head) != Input_bytes::text) {
        // A regular file is read in place, from its start; a pipe once read whole, unless
        // its first bytes refuse it.
        check_workbook_head(state->head);
        // One thread asked for, or one core, is one thread in all: the sheet is inflated by
        // its reader, not by a thread beside it.
        const Sheet_inflating inflating =
            pool_threads(options.threads) > 1 ? Sheet_inflating::ahead : Sheet_inflating::by_reader;
        state->book = is_regular_file(fd)
                          ? open_workbook_file(fd, options.sheet, Sheet_reader::scanner, inflating)
                          : open_workbook_bytes(read_all(std::move(state->head), read_some),
                                                options.sheet, Sheet_reader::scanner, inflating);
        source.workbook = true;
        source.sheet = workbook_sheet(*state->book);
        source.dialect = workbook_dialect();
        source.text = [state](char* buf, std::size_t room) {
            return read_workbook_csv(*state->book, buf, room);
        };
        source.row = [state](std::vector<char>& out) {
            return read_workbook_row(*state->book, out);
        };
        tell_workbook(source, options, caller, remark);
        return source;
    }
    source.dialect = caller;
    if (!options.sheet.empty() && remark) {
        remark(
            {0, "does not apply: the input is text, not a workbook", Setting::sheet, Remedy::none});
    }
    state->text = open_decoder(options.encoding, remark);
    // The first bytes, read to tell the kind, are handed out again before the rest.
    const Read_some rest = [state, &read_some](char* buf, std::size_t room) {
        if (state->head_at != state->head.size()) {
            const std::size_t n = std::min(room, state->head.size() - state->head_at);
            std::copy_n(state->head.data() + state->head_at, n, buf);
            state->head_at += n;
            return n;
        }
        return state->ended ? 0 : read_some(buf, room);
    };
    source.text = [state, rest](char* buf, std::size_t room) {
        return read_text(*state->text, rest, buf, room);
    };
    return source;
}

Note_remark remarks_of(const Grading_options& options)
{
    if (options.remark) {
        return options.remark;
    }
    if (options.note) {
        return [note = options.note](const Class_note& n) { note(n.line, n.text); };
    }
    return {};
}

}  // namespace fails_bench
