// A sheet's part inflated on a thread ahead of its reader, beside the same part inflated by
// its reader: the same blocks, the same counts against the budget, the same refusals at the
// same block; and a reader that stops anywhere leaves no thread behind.
#include "workbook/inflate_thread.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fails_bench/class_file_error.h"
#include "workbook/csv_text.h"
#include "workbook/limits.h"
#include "workbook/workbook.h"
#include "workbook/xlsx/sheet.h"
#include "workbook/zip.h"
#include "zip_testing.h"

using namespace fails_bench;

namespace {

constexpr Sheet_inflating kBothWays[] = {Sheet_inflating::ahead, Sheet_inflating::by_reader};

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A part of a ZIP archive written byte by byte, so that it may say what it is not: its bytes
// as stored, and the CRC-32 and size it claims.
struct Raw_part {
    std::string name;
    std::uint16_t method = 8;  // 0 stored, 8 deflated
    std::string stored;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
};

void put16(std::string& out, std::uint32_t v)
{
    out += static_cast<char>(v & 0xFFU);
    out += static_cast<char>((v >> 8) & 0xFFU);
}

void put32(std::string& out, std::uint32_t v)
{
    put16(out, v & 0xFFFFU);
    put16(out, v >> 16);
}

std::string raw_zip(const std::vector<Raw_part>& parts)
{
    std::string out;
    std::string central;
    for (const Raw_part& p : parts) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto stored = static_cast<std::uint32_t>(p.stored.size());
        const auto name = static_cast<std::uint32_t>(p.name.size());
        for (std::string* header : {&out, &central}) {
            const bool local = header == &out;
            put32(*header, local ? 0x04034B50U : 0x02014B50U);
            if (!local) {
                put16(*header, 20);  // made by
            }
            for (const std::uint32_t v : {20U, 0U, std::uint32_t{p.method}, 0U, 0x21U}) {
                put16(*header, v);
            }
            put32(*header, p.crc);
            put32(*header, stored);
            put32(*header, p.size);
            put16(*header, name);
            put16(*header, 0);
            if (!local) {
                for (int i = 0; i != 3; ++i) {
                    put16(*header, 0);
                }
                put32(*header, 0);
                put32(*header, offset);
            }
            *header += p.name;
        }
        out += p.stored;
    }
    const auto at = static_cast<std::uint32_t>(out.size());
    const auto count = static_cast<std::uint32_t>(parts.size());
    out += central;
    put32(out, 0x06054B50U);
    put16(out, 0);
    put16(out, 0);
    put16(out, count);
    put16(out, count);
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, at);
    put16(out, 0);
    return out;
}

std::string deflated(const std::string& data)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::uint32_t crc_of(const std::string& data)
{
    return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0),
                                            reinterpret_cast<const Bytef*>(data.data()),
                                            static_cast<uInt>(data.size())));
}

Raw_part part_of(const std::string& data, std::uint16_t method = 8)
{
    return {"p", method, method == 8 ? deflated(data) : data, crc_of(data),
            static_cast<std::uint32_t>(data.size())};
}

// Text that deflates some 4 times: many blocks in and out, of uneven sizes.
std::string text_of(std::size_t size)
{
    std::string out;
    std::uint32_t x = 1;
    while (out.size() < size) {
        x = x * 1103515245U + 12345U;
        out += "<row><c><v>" + std::to_string((x >> 8) % 100000) + "</v></c></row>";
    }
    out.resize(size);
    return out;
}

// What a reader saw of a part: each read's size and the budget after it, the bytes, and the
// refusal that ended it.
struct Reading {
    std::vector<std::size_t> reads;
    std::vector<std::uint64_t> budgets;
    std::string bytes;
    std::string refusal;
    std::uint64_t handed_out = 0;
    bool ahead = false;
};

Reading read_each_block(const std::string& zip, Sheet_inflating inflating,
                        std::uint64_t budget_before, std::size_t room)
{
    Reading r;
    Zip_archive archive;
    archive.sheet_inflating = inflating;
    Inflate_budget budget;
    budget.inflated = budget_before;
    std::vector<char> buf(room);
    try {
        open_zip_bytes(archive, zip);
        Zip_part part = open_sheet_part(archive, "p", budget);
        r.ahead = static_cast<bool>(part.ahead);
        try {
            for (;;) {
                const std::size_t n = read_part(part, budget, buf.data(), room);
                r.reads.push_back(n);
                r.budgets.push_back(budget.inflated);
                r.bytes.append(buf.data(), n);
                if (n == 0) {
                    break;
                }
            }
        } catch (...) {
            r.handed_out = part.inflated;
            r.budgets.push_back(budget.inflated);
            throw;
        }
        r.handed_out = part.inflated;
    } catch (const Class_file_error& e) {
        r.refusal = e.what();
    }
    return r;
}

TEST(InflateAhead, SameBlocksBudgetAndRefusalsAsByTheReader)
{
    const std::string text = text_of(std::size_t{3} << 20);
    const std::string zeros(std::size_t{24} << 20, '\0');
    Raw_part bad_crc = part_of(text);
    bad_crc.crc ^= 1U;
    Raw_part stored_bad_crc = part_of(text, 0);
    stored_bad_crc.crc ^= 1U;
    Raw_part longer = part_of(text);
    ++longer.size;
    Raw_part shorter = part_of(text);
    --shorter.size;
    Raw_part cut = part_of(text);
    cut.stored.resize(cut.stored.size() / 2);
    Raw_part garbled = part_of(text);
    garbled.stored[garbled.stored.size() / 2] ^= 0x5A;
    garbled.stored[garbled.stored.size() / 2 + 1] ^= 0x3C;
    Raw_part lying_bomb = part_of(zeros);
    lying_bomb.size = 1024;
    Raw_part lying_bomb_crc = lying_bomb;
    lying_bomb_crc.crc = 0;

    const std::string damaged = "the part 'p' ";
    const struct {
        const char* what;
        Raw_part part;
        std::uint64_t budget_before;
        std::string refusal;  // the start of it
    } cases[] = {
        {"deflated", part_of(text), 0, ""},
        {"stored", part_of(text, 0), 0, ""},
        {"empty", part_of(""), 0, ""},
        {"one byte", part_of("x"), 0, ""},
        {"a ZIP bomb that says so", part_of(zeros), 0, damaged + "inflates to more than 300"},
        {"a ZIP bomb that lies", lying_bomb, 0, damaged + "inflates to more than 300"},
        {"a lying bomb with a bad CRC-32", lying_bomb_crc, 0,
         damaged + "inflates to more than 300"},
        {"a bad CRC-32", bad_crc, 0, damaged + "does not match its CRC-32"},
        // libzip checks a stored part's CRC-32 itself.
        {"stored, a bad CRC-32", stored_bad_crc, 0, damaged + "cannot be read (CRC error)"},
        {"longer than it is", longer, 0, damaged + "inflates to 3145728 bytes, not the 3145729"},
        {"shorter than it is", shorter, 0, damaged + "inflates to 3145728 bytes, not the 3145727"},
        {"a deflate stream cut short", cut, 0, damaged + "ends within its compressed data"},
        {"a garbled deflate stream", garbled, 0, damaged},
        {"past the budget", part_of(text), kMaxWorkbookInflated - 200000,
         "the workbook inflates to more than 8 GiB"},
        {"past the budget at its last byte", part_of(text), kMaxWorkbookInflated - text.size() + 1,
         "the workbook inflates to more than 8 GiB"},
        {"within the budget by a byte", part_of(text), kMaxWorkbookInflated - text.size() - 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Raw_part after = part_of("after");
        after.name = "q";
        const std::string zip = raw_zip({c.part, after});
        const Reading by_reader =
            read_each_block(zip, Sheet_inflating::by_reader, c.budget_before, kInflatedBlock);
        const Reading ahead =
            read_each_block(zip, Sheet_inflating::ahead, c.budget_before, kInflatedBlock);
        EXPECT_EQ(by_reader.refusal.substr(0, c.refusal.size()), c.refusal) << by_reader.refusal;
        EXPECT_EQ(ahead.refusal, by_reader.refusal);
        EXPECT_EQ(ahead.reads, by_reader.reads);
        EXPECT_EQ(ahead.budgets, by_reader.budgets);
        EXPECT_EQ(ahead.handed_out, by_reader.handed_out);
        EXPECT_TRUE(ahead.bytes == by_reader.bytes);
        EXPECT_FALSE(by_reader.ahead);
        if (c.refusal.empty()) {
            EXPECT_TRUE(by_reader.bytes == c.part.stored || c.part.method != 0);
            EXPECT_EQ(by_reader.bytes.size(), c.part.size);
        }
#ifndef __EMSCRIPTEN__
        // Refused at its opening, a part has no thread.
        EXPECT_EQ(ahead.ahead, !(ahead.reads.empty() && !ahead.refusal.empty()));
#endif
        // Reads smaller than the blocks come to the same bytes and refusal.
        for (const std::size_t room : {std::size_t{1000}, std::size_t{100000}}) {
            const Reading small =
                read_each_block(zip, Sheet_inflating::ahead, c.budget_before, room);
            EXPECT_EQ(small.refusal, by_reader.refusal) << room;
            EXPECT_TRUE(small.bytes == by_reader.bytes) << room;
        }
    }
}

// A reader that stops anywhere: before the first block, within one, with the ring full, or
// with a refusal waiting in it; the thread is joined and all it held freed (as the
// sanitizers check).
TEST(InflateAhead, StoppingAnywhereJoinsTheThread)
{
    const std::string text = text_of(std::size_t{2} << 20);
    Raw_part bad_crc = part_of(text_of(100000));
    bad_crc.crc ^= 1U;
    const std::string zip = raw_zip(
        {part_of(text), {bad_crc.name + "2", 8, bad_crc.stored, bad_crc.crc, bad_crc.size}});
    for (const std::size_t stop_after : {0U, 1U, 2U, 5U, 9U}) {
        for (const char* name : {"p", "p2"}) {
            SCOPED_TRACE(std::string(name) + " after " + std::to_string(stop_after));
            Zip_archive archive;
            open_zip_bytes(archive, zip);
            Inflate_budget budget;
            Zip_part part = open_sheet_part(archive, name, budget);
            std::vector<char> buf(kInflatedBlock);
            try {
                for (std::size_t i = 0; i != stop_after; ++i) {
                    read_part(part, budget, buf.data(), buf.size());
                }
            } catch (const Class_file_error&) {
            }
            // Another part opened, and the part reopened from its start, while it runs.
            Zip_part again = open_sheet_part(archive, name, budget);
            read_part(again, budget, buf.data(), buf.size());
            part = Zip_part{};
            EXPECT_FALSE(part.ahead);
        }
    }
}

// The package as the tests of workbooks make it, with one sheet of rows.
std::string book_of(const std::string& sheet_data)
{
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string relations =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    return zip_of(
        {{"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + relations +
                                 "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                 "</sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" +
              relations + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\"><sheetData>" + sheet_data +
                                          "</sheetData></worksheet>"}});
}

std::string rows(std::size_t from, std::size_t to)
{
    std::string out;
    for (std::size_t i = from; i != to; ++i) {
        out += "<row r=\"" + std::to_string(i) + "\"><c t=\"inlineStr\"><is><t>Student " +
               std::to_string(i) + "</t></is></c><c><v>" + std::to_string(i * 7 % 101) +
               "</v></c></row>";
    }
    return out;
}

// The sheet's CSV text, then "LINE: message" for a refusal, and the bytes inflated for it.
struct Sheet_reading {
    std::string outcome;
    std::uint64_t inflated = 0;
};

Sheet_reading read_sheet(const std::string& book, Sheet_reader reader, Sheet_inflating inflating)
{
    Zip_archive archive;
    archive.sheet_inflating = inflating;
    Inflate_budget budget;
    Csv_rows csv;
    Xlsx_sheet sheet;
    Sheet_reading read;
    limit_csv_text(csv, book.size());
    try {
        open_zip_bytes(archive, book);
        open_xlsx_sheet(sheet, archive, budget, "", csv, reader);
        char buf[4096];
        for (bool more = true;;) {
            const std::size_t n = take_csv(csv, buf, sizeof buf);
            read.outcome.append(buf, n);
            if (n == 0 && !more) {
                break;
            }
            if (n == 0) {
                more = step_xlsx_sheet(sheet, budget);
            }
        }
    } catch (const Class_file_error& e) {
        read.outcome += std::to_string(e.line) + ": " + e.what();
    }
    read.inflated = budget.inflated;
    return read;
}

// Sheets read through by the scanner, handed to expat far into the part (which reads it
// again from its start, its first reading not counted twice), and refused far into it: the
// same text, refusal and bytes counted whichever thread inflates them.
TEST(InflateAhead, SheetsReadTheSameEitherWay)
{
    const struct {
        const char* what;
        std::string data;
    } cases[] = {
        {"scanned", rows(1, 30000)},
        {"to expat at a comment", rows(1, 20000) + "<!-- a note -->" + rows(20000, 30000)},
        {"refused far in", rows(1, 20000) + "<row r=\"3\"/>" + rows(20000, 21000)},
        {"ill-formed far in", rows(1, 20000) + "<row><c></row>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string book = book_of(c.data);
        for (const Sheet_reader reader : {Sheet_reader::scanner, Sheet_reader::expat}) {
            const Sheet_reading by_reader = read_sheet(book, reader, Sheet_inflating::by_reader);
            const Sheet_reading ahead = read_sheet(book, reader, Sheet_inflating::ahead);
            EXPECT_TRUE(ahead.outcome == by_reader.outcome) << ahead.outcome.substr(
                ahead.outcome.size() - std::min<std::size_t>(200, ahead.outcome.size()));
            EXPECT_EQ(ahead.inflated, by_reader.inflated);
            EXPECT_GT(by_reader.outcome.size(), 300000U);
        }
    }
}

// The CSV text of a workbook, then the refusal, read in reads of room.
std::string csv_of(const std::string& bytes, Sheet_reader reader, Sheet_inflating inflating,
                   std::size_t room)
{
    std::string out;
    try {
        Workbook_ptr book = open_workbook_bytes(bytes, "", reader, inflating);
        std::vector<char> buf(room);
        for (;;) {
            const std::size_t n = read_workbook_csv(*book, buf.data(), room);
            if (n == 0) {
                return out;
            }
            out.append(buf.data(), n);
        }
    } catch (const Class_file_error& e) {
        return out + std::to_string(e.line) + ": " + e.what();
    }
}

// The workbooks of the tests, LibreOffice's and the learning platforms', and the hostile
// ones: the same text or refusal either way.
TEST(InflateAhead, TestWorkbooksReadTheSameEitherWay)
{
    std::vector<std::string> files;
    for (const char* f :
         {"workbooks/grades.xlsx", "workbooks/grades.ods", "platforms/google-sheets.xlsx",
          "platforms/moodle.ods", "platforms/moodle.xlsx", "platforms/numbers.xlsx"}) {
        files.push_back(std::string(TEST_DATA_DIR "/") + f);
    }
#ifdef HOSTILE_WORKBOOKS_DIR
    for (const char* f : {"bomb.xlsx", "lying_bomb.xlsx", "entities.xlsx", "long_repeats.ods",
                          "two_names.xlsx", "damaged_end.ods", "hidden_only.xlsx"}) {
        files.push_back(std::string(HOSTILE_WORKBOOKS_DIR "/") + f);
    }
#endif
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string bytes = contents(file);
        for (const Sheet_reader reader : {Sheet_reader::scanner, Sheet_reader::expat}) {
            for (const std::size_t room : {std::size_t{7}, std::size_t{1} << 16}) {
                const std::string by_reader =
                    csv_of(bytes, reader, Sheet_inflating::by_reader, room);
                EXPECT_FALSE(by_reader.empty());
                EXPECT_TRUE(csv_of(bytes, reader, Sheet_inflating::ahead, room) == by_reader)
                    << by_reader.substr(0, 300);
            }
        }
    }
}

// A workbook let go of within its sheet, or after a fault in a row: its thread is joined.
TEST(InflateAhead, WorkbookLetGoOfWithinItsSheet)
{
    const std::string book = book_of(rows(1, 30000) + "<row r=\"3\"/>" + rows(30000, 31000));
    for (const std::size_t reads : {0U, 1U, 3U, 100000U}) {
        for (const Sheet_inflating inflating : kBothWays) {
            Workbook_ptr b = open_workbook_bytes(book, "", Sheet_reader::scanner, inflating);
            char buf[100];
            try {
                for (std::size_t i = 0; i != reads && read_workbook_csv(*b, buf, sizeof buf) != 0;
                     ++i) {
                }
            } catch (const Class_file_error& e) {
                // The rows out of order, told at the row that came too late.
                EXPECT_EQ(e.line, 3U);
            }
        }
    }
}

}  // namespace
