#include "text/line_frame.h"

#include <string>

namespace fails_bench {

std::string quoted(std::string_view field)
{
    return "'" + printable(field) + "'";
}

void refuse_name(std::string_view name, std::size_t line, Name_fault fault)
{
    throw Class_file_error(
        line, std::string(name),
        "the name " + quoted(name) + " holds a control character" +
            (fault == Name_fault::legacy_control ? "; if the file is not UTF-8, save it as UTF-8"
                                                 : ""));
}

Class_file_error line_too_long(std::size_t line)
{
    return Class_file_error(line, "",
                            "line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
}

}  // namespace fails_bench
