// vorededo_zaz.QAE.QAE: amplitude estimation. The canonical estimator QAE (phase estimation
// of a Grover operator) and the iterative estimator IQAE (Chernoff-Hoeffding intervals).
#pragma once

#include <vector>

#include "support/support.h"

namespace qae {

namespace nb = nanobind;

extern const support::ClassDef qae_class;
extern const support::ClassDef iqae_class;
// The steps of one iteration of IQAE (methods of the class).
nb::object iqae_findnextk(nb::handle self, nb::handle k_i, nb::handle theta_l, nb::handle theta_u, nb::handle up);
nb::object iqae_chernoff_confint(support::Call& call, nb::handle self, nb::handle value, nb::handle shots,
                                 nb::handle max_rounds);
nb::object iqae_measure(support::Call& call, nb::handle self, nb::handle k, nb::handle n_round);

// The work positions that the entries of `res_index` name, each entry used as an index into a
// fresh list of the positions 0 .. qnumber-1 (so -1 is the last one, and a bad entry raises
// the interpreter's IndexError or TypeError), in ascending order, each once.
std::vector<Py_ssize_t> target_positions(support::Call& call, nb::handle res_index, nb::handle qnumber);

// The X layer of a target string: X on targets[-1 - j] for every character j that is "0".
void append_target_string_layer(support::Call& call, nb::handle circuit, nb::handle target_state,
                                const nb::list& targets);

// 2 * pi, with the module's pi as it is bound now.
nb::object two_pi(support::Call& call);

}  // namespace qae
