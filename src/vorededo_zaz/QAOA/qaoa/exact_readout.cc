#include "exact_readout.h"

#include <cmath>

#include "pytarnix3/readout.h"

namespace qaoa_solver {

namespace {

// Set once at load, kept for the process.
PyObject* sdk_cpuqvm = nullptr;
PyObject* plugin_parser = nullptr;
PyObject* plugin_globals = nullptr;
PyObject* builtin_sum = nullptr;

// dict[name] as a borrowed pointer, null when missing.
PyObject* entry(PyObject* dict, const char* name) {
  PyObject* value = nullptr;
  if (PyDict_GetItemStringRef(dict, name, &value) < 0) throw nb::python_error();
  Py_XDECREF(value);  // only compared by identity; the dict keeps it alive
  return value;
}

// The parser's global `sum` (its module's, else the builtin) is the interpreter's own.
bool parser_sums_with_builtin() {
  PyObject* own = entry(plugin_globals, "sum");
  return own ? own == builtin_sum : entry(PyEval_GetBuiltins(), "sum") == builtin_sum;
}

bool reads_with_originals(support::Call& call, nb::handle cpuqvm) {
  return cpuqvm.ptr() == sdk_cpuqvm && call.global("parse_quantum_result_dict").ptr() == plugin_parser &&
         parser_sums_with_builtin();
}

// abs(sum(p) - 1.0) < 1e-06 as the parser tests it, certain although the interpreter's sum
// is compensated and this one is not: two sums of n values differ by at most about
// 2 n u sum|p| (u = 2^-53), which the bound keeps in reserve.
bool surely_normalised(const std::vector<double>& p) {
  double total = 0.0, magnitude = 0.0;
  for (double v : p) {
    total += v;
    magnitude += std::fabs(v);
  }
  const double reserve = static_cast<double>(p.size()) * 0x1p-52 * magnitude + 0x1p-50;
  return std::fabs(total - 1.0) < 1e-06 - reserve;
}

}  // namespace

nb::object Outcomes::dict() {
  if (!dict_.is_valid()) dict_ = pytarnix3::dict_of_every_outcome(probabilities_, width_);
  return dict_;
}

std::optional<Outcomes> read_exact_in_cpp(support::Call& call, nb::handle cpuqvm, nb::handle prog, nb::handle qlist) {
  const tarnix::Program* program = reads_with_originals(call, cpuqvm) ? pytarnix3::program_of(prog) : nullptr;
  if (!program || program->has_measurements() || static_cast<std::size_t>(program->num_qubits()) != nb::len(qlist)) {
    return std::nullopt;
  }
  std::vector<double> probabilities = pytarnix3::exact_probabilities(*program);
  if (!surely_normalised(probabilities)) return std::nullopt;
  return Outcomes(std::move(probabilities), program->num_qubits());
}

void remember_readout_originals(const support::Module& body) {
  sdk_cpuqvm = body.global("CPUQVM").release().ptr();
  plugin_parser = body.global("parse_quantum_result_dict").release().ptr();
  plugin_globals = nb::getattr(nb::module_::import_("vorededo_zaz.plugin"), "__dict__").release().ptr();
  builtin_sum = nb::getattr(nb::module_::import_("builtins"), "sum").release().ptr();
}

}  // namespace qaoa_solver
