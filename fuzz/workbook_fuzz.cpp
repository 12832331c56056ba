// Feeds arbitrary bytes to grade_class as a class file, mostly workbooks from the seeds. The
// first byte chooses a size and whether the first sheet or the one named "Second sheet" is
// read. The bytes are graded twice: from a regular file in memory, which a workbook is read
// from in place, its sheet's CSV in large blocks; and streamed in short reads, as through a
// pipe, which a workbook is read whole from first, its sheet's CSV then taken in blocks of
// that size. The report, the refusal with every line and message, the notes and the students
// left ungraded must be the same; and no message or note may hold a control byte.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "fails_bench/class_grading.h"
#include "fails_bench/grading_options.h"
#include "fails_bench/printable.h"
#include "report_testing.h"
#include "utf8_testing.h"

using namespace fails_bench;

namespace {

[[noreturn]] void fail_with_errno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// A regular file in memory that holds bytes, its offset at the start.
int file_of(const std::string& bytes)
{
    const int fd = memfd_create("workbook", MFD_CLOEXEC);
    if (fd < 0) {
        fail_with_errno("memfd_create");
    }
    for (std::size_t at = 0; at != bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno != EINTR) {
            fail_with_errno("write");
        }
        at += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        fail_with_errno("lseek");
    }
    return fd;
}

bool any_holds_control(const std::vector<Told>& told)
{
    for (const Told& t : told) {
        if (holds_control(t.what)) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::size_t room = 1 + data[0] % 64;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    Grading_options options;
    options.sheet = (data[0] & 0x80) != 0 ? "Second sheet" : "";
    // Students with missing marks are left out or named, not a refusal of the whole sheet,
    // so that more sheets reach the grading.
    options.missing = Missing_marks::skip;
    options.incomplete = Incomplete::report;
    options.threads = 1;

    const int fd = file_of(bytes);
    const Grading_outcome in_place = gather_outcome(
        [fd](const Emit_line& emit, const Grading_options& given) {
            return grade_class_file(fd, emit, given);
        },
        options);
    ::close(fd);

    // A workbook through a pipe is read whole a megabyte of room at a time, which reads of a
    // few bytes would make cost a megabyte each: a workbook comes in reads of room KiB.
    options.block_bytes = room;
    const std::size_t chunk = starts_as_workbook(bytes) ? room << 10 : room;
    const Grading_outcome streamed = input_outcome(bytes, chunk, options);

    if (!(in_place == streamed)) {
        std::abort();
    }
    if (any_holds_control(in_place.faults) || any_holds_control(in_place.notes) ||
        any_holds_control(in_place.ungraded)) {
        std::abort();
    }
    return 0;
}
