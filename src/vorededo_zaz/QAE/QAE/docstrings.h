// The docstrings of vorededo_zaz.QAE.QAE.
#pragma once

namespace qae::docs {

inline constexpr const char* kQAE = R"(Canonical quantum amplitude estimation.

Estimates the probability that the target qubits of a state preparation A read the target
string, by phase estimation of the Grover operator of A on ``n_anc`` evaluation qubits, where
``n_anc = -floor(log2(epsilon))`` (at most 14).

Parameters
----------
operator_in : callable
    The state preparation: called with a list of qubits, returns the circuit of A on them.
qnumber : int
    The number of qubits that the prepared circuit uses.
res_index : int or list of int
    The index, or indices, of the estimated qubits among the ``qnumber`` work qubits
    (-1 is the last one).
epsilon : float
    The precision: the minimum error of the estimate.
target_state : str
    The target state of the estimated qubits, one character per index; its last character
    belongs to the lowest estimated qubit.

References
----------
[1] G. Brassard, P. Hoyer, M. Mosca and A. Tapp, "Quantum amplitude amplification and
    estimation", Contemporary Mathematics 305 (2002), 53-74.

Examples
--------
>>> from pytarnix3.core import QCircuit, RY, X
>>> import numpy as np
>>> def prepare(q):
...     circuit = QCircuit()
...     circuit << RY(q[0], np.pi / 3) << X(q[1]).control([q[0]])
...     return circuit
>>> QAE(prepare, 2, [0, 1], 0.01, "11").run()
np.float64(0.24294862790338914)
)";

inline constexpr const char* kQAERun = R"(Run the quantum amplitude estimation algorithm.

Returns
-------
prob : float
    The estimated probability value, sin²(π·y/2^n_anc) for the most probable outcome y.

Raises
------
ValueError
    "the probabilities of the evaluation register are not finite" when the preparation
    holds a NaN or infinite angle.

Examples
--------
>>> from pytarnix3.core import QCircuit, RY, X
>>> import numpy as np
>>> def prepare(q):
...     circuit = QCircuit()
...     circuit << RY(q[0], np.pi / 3) << X(q[1]).control([q[0]])
...     return circuit
>>> QAE(prepare, 2, [0, 1], 0.01, "11").run()
np.float64(0.24294862790338914)
)";

inline constexpr const char* kIQAE = R"(Iterative quantum amplitude estimation.

Estimates the probability that one qubit of a state preparation A is measured as 1, without
phase estimation: each iteration applies a power of the Grover operator chosen so that the
angle interval stays within half a turn, measures, and narrows the interval with a
Chernoff-Hoeffding confidence interval, until the interval is narrower than epsilon/π or after
20 iterations.

Parameters
----------
operator_in : callable
    The state preparation: called with a list of qubits, returns the circuit of A on them.
qnumber : int
    The number of qubits that the prepared circuit uses.
res_index : int
    The position of the measured qubit among the work qubits (-1 is the last one).
epsilon : float
    The target precision.

Notes
-----
``a_l`` and ``a_u`` bound the estimate of the last run; their shot counts are the object's
lifetime total ``n_sum`` capped at ``N_max``, so they are not a 95% interval, and one object
should serve one estimate.

References
----------
[1] D. Grinko, J. Gacon, C. Zoufal and S. Woerner, "Iterative quantum amplitude estimation",
    npj Quantum Information 7 (2021), 52.

Examples
--------
>>> from pytarnix3.core import QCircuit, RY, X
>>> import numpy as np
>>> def prepare(q):
...     circuit = QCircuit()
...     circuit << RY(q[0], np.pi / 3) << X(q[1]).control([q[0]])
...     return circuit
>>> estimate = IQAE(prepare, 2, -1, 0.01).run()   # near 0.25
)";

inline constexpr const char* kIQAERun = R"(Run the iterative quantum amplitude estimation.

Returns
-------
float
    The midpoint (a_l + a_u) / 2 of the final amplitude interval.
)";

}  // namespace qae::docs
