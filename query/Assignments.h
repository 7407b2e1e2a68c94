// Whether a source line assigns to a name (cscope's query 9): the name on
// the left of an assignment operator (=, +=, -=, *=, /=, %=, &=, |=, ^=,
// <<=, >>=), after its subscripts and member selections (a[i] = ,
// s.count += , p->next = ), or with ++ or -- before or after it. Read from
// the lexemes of the line as the scanner finds them, so that names in
// comments and literals, and ==, <= or >=, are never taken for one.
#pragma once

#include <string_view>

bool AssignsTo(std::string_view line, std::string_view name);
