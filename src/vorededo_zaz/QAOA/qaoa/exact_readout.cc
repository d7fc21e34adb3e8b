#include "exact_readout.h"

#include <cmath>

#include "pytarnix3/readout.h"
#include "tarnix/finite_angles.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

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

std::optional<Outcomes> read_exact_in_cpp(Call& call, nb::handle prog, nb::handle qlist) {
  if (!call.is_original("parse_quantum_result_dict") ||
      !support::is_original_in(call.global("parse_quantum_result_dict"), "sum")) {
    return std::nullopt;
  }
  const tarnix::Program* program = pytarnix3::program_of(prog);
  if (!program || program->has_measurements() || static_cast<std::size_t>(program->num_qubits()) != py::len(qlist) ||
      !tarnix::angles_finite(*program)) {
    return std::nullopt;
  }
  // The width of the program that is simulated: other threads run while it is, and one that
  // holds `prog` may append to it meanwhile.
  const int width = program->num_qubits();
  std::vector<double> probabilities = pytarnix3::exact_probabilities(*program);
  if (!surely_normalised(probabilities)) return std::nullopt;
  return Outcomes(std::move(probabilities), width);
}

nb::object Outcomes::dict() {
  if (!dict_.is_valid()) dict_ = pytarnix3::dict_of_every_outcome(probabilities_, width_);
  return dict_;
}
