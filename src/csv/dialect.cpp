/*
 * Turns the caller's options into a dialect; a setting left at its default stays told by nobody,
 * to be found from the text.
 */
#include "csv/dialect.h"

namespace fails_bench {

namespace {

template <class T>
Dialect_setting<T> told_if(bool given, T value)
{
    return given ? Dialect_setting<T>{std::move(value), Told_by::caller} : Dialect_setting<T>{};
}

}  // namespace

Csv_dialect caller_dialect(const Grading_options& options)
{
    Csv_dialect d;
    d.input = told_if(options.input != Input_kind::detect, options.input);
    d.separator = told_if(options.separator != 0, options.separator);
    // With both options set, comma wins; with neither, told_if drops the point passed here.
    d.decimal = told_if(options.decimal_comma || options.decimal_point,
                        options.decimal_comma ? Decimal_mark::comma : Decimal_mark::point);
    d.encoding = told_if(!options.encoding.empty(), options.encoding);
    return d;
}

}  // namespace fails_bench
