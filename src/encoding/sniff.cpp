#include "encoding/sniff.h"

namespace fails_bench {

Input_bytes sniff(std::string_view first_bytes)
{
    // A ZIP that holds anything starts with a local file header: every workbook does.
    constexpr std::string_view zip("PK\x03\x04", 4);
    constexpr std::string_view ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (first_bytes.substr(0, zip.size()) == zip) {
        return Input_bytes::zip;
    }
    if (first_bytes.substr(0, ole2.size()) == ole2) {
        return Input_bytes::ole2;
    }
    return Input_bytes::text;
}

}  // namespace fails_bench
