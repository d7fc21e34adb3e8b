// vorededo_zaz.Grover.tarlisk: Grover search. The amplitude-amplification operator, the
// phase flip of marked bit strings, the Grover circuit class, the iteration-count formulas
// and Grover adaptive search.
#pragma once

#include "support/support.h"

extern const support::ClassDef grover_class;
extern const support::FunctionDef iter_num_def;
extern const support::FunctionDef iter_analysis_def;
extern const support::FunctionDef amp_operator_def;
extern const support::FunctionDef mark_data_reflection_def;
extern const support::ClassDef grover_adaptive_search_class;

namespace tarlisk {

// A qubit argument as the builders take it: the value itself when it has a `__len__`
// (a list, tuple, range, string or array), else the one-element list [value]. Any error
// of the attribute lookup counts as "no length".
nanobind::object as_qubit_list(nanobind::handle value);

// GroverAdaptiveSearch.run(self, continue_times: int = 3, n_value_function=None,
// value_function=None, rotation_change='random', process_show=False) (search_run.cc).
nanobind::object adaptive_search_run(support::Call& call, nanobind::handle self, nanobind::handle continue_times,
                                     nanobind::handle n_value_function, nanobind::handle value_function,
                                     nanobind::handle rotation_change, nanobind::handle process_show);

}  // namespace tarlisk
