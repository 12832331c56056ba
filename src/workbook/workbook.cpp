/*
 * Opens a workbook from a descriptor or from bytes and hands out one sheet of it, as CSV text or
 * as rows of cells. Opening checks the first bytes, sets the limit on CSV text from the input's
 * size, opens the archive and picks the format by the parts found in it. Exactly one of the two
 * sheet readers is then set, and both fill the same rows, which the read functions drain before
 * they step the reader on.
 */
#include "workbook/workbook.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <string_view>
#include <system_error>
#include <utility>

#include "encoding/sniff.h"
#include "fails_bench/class_file_error.h"
#include "text/line_frame.h"
#include "workbook/csv_text.h"
#include "workbook/ods.h"
#include "workbook/xlsx/sheet.h"
#include "workbook/zip.h"

namespace fails_bench {

// An Ods_sheet holds pointers to the archive and the rows, so a Workbook must stay where it was
// made. Both are declared before the sheets, and so are destroyed after them.
struct Workbook {
    Zip_archive archive;
    Inflate_budget budget;
    Csv_rows rows;
    std::unique_ptr<Xlsx_sheet> xlsx;
    std::unique_ptr<Ods_sheet> ods;
    bool ended = false;
    // What ended the reading, thrown once the text before it is handed out.
    std::exception_ptr failure;
};

void Workbook_deleter::operator()(Workbook* book) const noexcept
{
    delete book;
}

// Returning means only that the bytes look like a ZIP archive; whether it is a workbook is settled
// in open_sheet, by its parts.
void check_workbook_head(std::string_view head)
{
    switch (sniff(head)) {
        case Input_bytes::zip:
            return;
        case Input_bytes::ole2:
            throw Class_file_error(0, "",
                                   "the file is an Excel 97-2003 workbook (.xls), or a "
                                   "password-protected one, which this program cannot read: "
                                   "save it as .xlsx or CSV");
        case Input_bytes::text:
            break;
    }
    throw Class_file_error(0, "", "the file is not a workbook (.xlsx or .ods)");
}

namespace {

void open_sheet(Workbook& book, const std::string& sheet, Sheet_reader reader)
{
    // The order decides: an archive with both xl/workbook.xml and content.xml is read as .xlsx.
    if (has_part(book.archive, "xl/workbook.xml")) {
        book.xlsx = std::make_unique<Xlsx_sheet>();
        open_xlsx_sheet(*book.xlsx, book.archive, book.budget, sheet, book.rows, reader);
    } else if (has_part(book.archive, "content.xml")) {
        book.ods = std::make_unique<Ods_sheet>();
        open_ods_sheet(*book.ods, book.archive, book.budget, sheet, book.rows, reader);
    } else if (has_part(book.archive, "xl/workbook.bin")) {
        throw Class_file_error(0, "",
                               "the file is a binary Excel workbook (.xlsb), which this program "
                               "cannot read: save it as .xlsx or CSV");
    } else {
        throw Class_file_error(0, "",
                               "the file is a ZIP archive but not a workbook: it holds neither "
                               "xl/workbook.xml (.xlsx) nor content.xml (.ods)");
    }
}

}  // namespace

Workbook_ptr open_workbook_file(int fd, const std::string& sheet, Sheet_reader reader,
                                Sheet_inflating inflating)
{
    char head[kSniffBytes];
    std::size_t size = 0;
    // A read may give fewer bytes than asked, so this goes on until head is full or the file ends.
    // pread takes its own offset and leaves the descriptor's position alone, but fails on a pipe.
    while (size != sizeof head) {
        const ssize_t n = ::pread(fd, head + size, sizeof head - size, static_cast<off_t>(size));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw std::system_error(errno, std::generic_category());
        }
        if (n == 0) {
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    check_workbook_head(std::string_view(head, size));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
    Workbook_ptr book(new Workbook);
    limit_csv_text(book->rows, static_cast<std::uint64_t>(st.st_size));
    book->archive.sheet_inflating = inflating;
    open_zip_file(book->archive, fd);
    open_sheet(*book, sheet, reader);
    return book;
}

Workbook_ptr open_workbook_bytes(std::string bytes, const std::string& sheet, Sheet_reader reader,
                                 Sheet_inflating inflating)
{
    check_workbook_head(bytes);
    Workbook_ptr book(new Workbook);
    // The size must be taken before bytes is moved into the archive below.
    limit_csv_text(book->rows, bytes.size());
    book->archive.sheet_inflating = inflating;
    open_zip_bytes(book->archive, std::move(bytes));
    open_sheet(*book, sheet, reader);
    return book;
}

const std::string& workbook_sheet(const Workbook& book)
{
    return book.xlsx ? book.xlsx->name : book.ods->name;
}

const Sheet_pick& workbook_sheet_pick(const Workbook& book)
{
    return book.xlsx ? book.xlsx->pick : book.ods->pick;
}

namespace {

// Reads the sheet on until a row is ready or it has ended.
void step_sheet(Workbook& book)
{
    // The step functions return false once the sheet has ended, hence the negation.
    book.ended = book.xlsx ? !step_xlsx_sheet(*book.xlsx, book.budget)
                           : !step_ods_sheet(*book.ods, book.budget);
    if (book.ended && book.rows.lines == 0) {
        // No class can be read from it, and a reader handed no row at all has nothing to
        // say why.
        throw Class_file_error(
            0, "", "the sheet " + quoted(workbook_sheet(book)) + " holds no cell with content",
            Remedy::other_sheet);
    }
}

}  // namespace

// Fills buf across as many rows as fit: with room for 100 and 30 taken, the next round has 70
// left. It returns less than room at the sheet's end or before a fault, and 0 once nothing is
// left.
std::size_t read_workbook_csv(Workbook& book, char* buf, std::size_t room)
{
    if (book.failure) {
        std::rethrow_exception(book.failure);
    }
    std::size_t got = 0;
    for (;;) {
        got += take_csv(book.rows, buf + got, room - got);
        // Tested after taking, so that rows left by the last step are still handed out.
        if (got == room || book.ended) {
            return got;
        }
        try {
            step_sheet(book);
        } catch (...) {
            // The rows before the fault are the class's as much as with smaller reads, and
            // their own faults are reported before it.
            if (got == 0) {
                throw;
            }
            // The text already in buf is returned now, and the next call throws this before it
            // reads anything.
            book.failure = std::current_exception();
            return got;
        }
    }
}

// A fault can be thrown at once here, unlike in read_workbook_csv, since the sheet is stepped only
// when no row is waiting to be returned.
bool read_workbook_row(Workbook& book, std::vector<char>& out)
{
    while (!take_cells(book.rows, out)) {
        if (book.ended) {
            return false;
        }
        step_sheet(book);
    }
    return true;
}

Csv_dialect workbook_dialect()
{
    Csv_dialect d;
    d.input = {Input_kind::csv, Told_by::input};
    d.separator = {',', Told_by::input};
    d.decimal = {Decimal_mark::unknown, Told_by::input};
    d.encoding = {"UTF-8", Told_by::input};
    return d;
}

}  // namespace fails_bench
