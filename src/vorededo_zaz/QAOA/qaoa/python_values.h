// Small pieces of Python semantics that the QAOA module uses in several places, besides the
// package's common ones.
#pragma once

#include <nanobind/nanobind.h>

#include <optional>
#include <utility>

#include "../python_values.h"

namespace qaoa_solver {

namespace nb = nanobind;

using python_values::as_size;
using python_values::power;
using python_values::slice;
using python_values::truthy;

// isinstance(value, cls)
bool is_instance(nb::handle value, nb::handle cls);

// isinstance(value, (int, float)): a bool passes as an int, numpy's float64 as a float,
// a numpy integer does not.
bool is_int_or_float(nb::handle value);

// The double that Python's float arithmetic uses for `value` when it meets a float: the
// value of an exact float or numpy float64, or of an int or bool as float(value) converts
// it. nullopt for anything else (other float subclasses may redefine the arithmetic) and
// for an int too large for a double.
std::optional<double> float_operand(nb::handle value);

// `value` is exactly a float or an int (no subclass): the operands whose products and sums
// with floats are plain double arithmetic, with a float result.
bool is_exact_float(nb::handle value);
bool is_exact_int(nb::handle value);

// `a, b = value`, with the interpreter's unpacking errors.
std::pair<nb::object, nb::object> unpack_pair(nb::handle value);

// sorted(items, key=lambda item: item[1], reverse=True): a stable sort by falling value,
// so that equal values keep their order.
nb::list sorted_by_falling_value(nb::handle items);

// mapping.items()
nb::object items_of(nb::handle mapping);

// object.name = object.name + 1
void increment(nb::handle object, const char* name);

// func(*args, **keywords, **extra): `keywords` first, then the entries of the dict `extra`;
// an entry of `extra` that repeats one of `keywords` raises the interpreter's TypeError
// "<function>() got multiple values for keyword argument '<key>'".
nb::object call_with_extra_keywords(nb::handle func, nb::handle args, nb::dict keywords, nb::handle extra);

// `value` is the attribute `name` of the SDK module `module` (loaded already), so that a
// module global still holding the SDK's own object can be served by a C++ fast path.
bool is_sdk_object(nb::handle value, const char* module, const char* name);

}  // namespace qaoa_solver
