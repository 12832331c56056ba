// class_file: reading a class from its text format, one student per line.
//
// Each line holds a name, the midterm, the final and one or more homework scores,
// separated by spaces or tabs. Lines end with LF or CRLF; a UTF-8 byte-order mark at
// the very start is ignored; blank lines and lines whose first non-blank character is
// '#' are skipped. The name is the first field, whatever it looks like, and holds no
// control byte. Every other field is a whole, finite decimal number.
#ifndef GUARD_CLASS_FILE_H
#define GUARD_CLASS_FILE_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Student_info.h"

// The longest line accepted, not counting its line end.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// A line that breaks the format. what() says what is wrong, quoting the offending field
// made printable; line counts from 1, and field holds that field's raw bytes (empty
// when the fault is not in one field).
struct Class_file_error : std::runtime_error {
    Class_file_error(std::size_t at_line, std::string bad_field, const std::string& what)
        : std::runtime_error(what), line(at_line), field(std::move(bad_field))
    {
    }
    std::size_t line;
    std::string field;
};

// Reads a whole class held in memory. Throws Class_file_error.
std::vector<Student_info> parse_class(std::string_view text);
// The same, appending the records to students, whose room is then reused.
void parse_class(std::string_view text, std::vector<Student_info>& students);

// Reads a whole class from the open file descriptor fd. Throws Class_file_error, and
// std::system_error when the descriptor cannot be read.
std::vector<Student_info> read_class(int fd);

// Where a reading of a class from a file descriptor has got to, for reading it a block
// at a time: make one with class_reader(fd), then call read_class_block until it
// returns false. Besides the records, it holds at most one block and one line of input.
struct Class_reader {
    int fd = -1;
    std::vector<char> buffer;    // an unfinished line at its front, then room for a block
    std::size_t held = 0;        // bytes of that unfinished line
    std::size_t line = 0;        // the number of the last line read
    std::size_t consumed = 0;    // bytes of input read into records so far
    std::vector<double> scores;  // reused for every line's homework
    std::size_t expected = 0;    // bytes left in fd when it is a regular file, else 0
    bool ended = false;
};

Class_reader class_reader(int fd);

// Reads the next block of the input (about 256 KiB) and appends its records to
// students; returns false, appending nothing, once the input has ended. Throws as
// read_class does.
bool read_class_block(Class_reader& r, std::vector<Student_info>& students);

#endif
