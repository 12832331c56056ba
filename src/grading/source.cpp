#include "grading/source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "encoding/decoder.h"
#include "workbook/workbook.h"

namespace fails_bench {

struct Class_source_state {
    Text_source text;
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
// only once it is all in memory.
std::string read_all(std::string head, const Read_some& read_some)
{
    // The room is grown by doubling, and each byte of it cleared once: a pipe that hands out
    // a few bytes a read costs no more than one that fills every read.
    constexpr std::size_t kLeastRoom = std::size_t{64} << 10;
    std::size_t filled = head.size();
    for (;;) {
        if (head.size() - filled < kLeastRoom) {
            head.resize(std::max(2 * head.size(), filled + kLeastRoom));
        }
        const std::size_t n = read_some(&head[filled], head.size() - filled);
        if (n == 0) {
            head.resize(filled);
            return head;
        }
        filled += n;
    }
}

bool is_regular_file(int fd)
{
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Class_source open_class_source(const Read_some& read_some, int fd, const Grading_options& options)
{
    Class_source source;
    source.state = std::make_shared<Class_source_state>();
    Class_source_state* const state = source.state.get();
    state->text.encoding = options.encoding;
    state->text.note = options.note;
    state->head = read_head(read_some, state->ended);
    if (sniff(state->head) != Input_bytes::text) {
        // A regular file is read in place, from its start; a pipe once read whole.
        state->book =
            is_regular_file(fd)
                ? open_workbook_file(fd, options.sheet)
                : open_workbook_bytes(read_all(std::move(state->head), read_some), options.sheet);
        source.workbook = true;
        source.sheet = workbook_sheet(*state->book);
        source.text = [state](char* buf, std::size_t room) {
            return read_workbook_csv(*state->book, buf, room);
        };
        return source;
    }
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
        return read_text(state->text, rest, buf, room);
    };
    return source;
}

}  // namespace fails_bench
