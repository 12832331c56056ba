/*
 * Hands out a class's input through read_text, which keeps its state between calls.
 */
#include "class_source.h"

#include "text_source.h"

namespace fails_bench {

struct Class_source_state {
    Text_source text;
};

Class_source open_class_source(const Read_some& read_some, const Grading_options& /*options*/)
{
    Class_source source;
    source.state = std::make_shared<Class_source_state>();
    Class_source_state* const state = source.state.get();
    // The raw pointer does not own the state, so a copied text needs source.state kept alive.
    source.text = [state, &read_some](char* buf, std::size_t room) {
        return read_text(state->text, read_some, buf, room);
    };
    return source;
}

}  // namespace fails_bench
