// The docstrings of vorededo_zaz.QAOA.qaoa.
#pragma once

namespace qaoa_solver::docs {

inline constexpr const char* kP1 = R"(Projector of binary variable ``n`` onto 1, (I - Z_n)/2.

Parameters
----------
n : int
    Index of the variable, which is also the qubit of its Z factor.

Returns
-------
PauliOperator
    The operator with identity 0.5 and Z_n -0.5.

Examples
--------
>>> p_1(0)
PauliOperator({'I': (0.5+0j), 'Z0': (-0.5+0j)})
)";

inline constexpr const char* kP0 = R"(Projector of binary variable ``n`` onto 0, (I + Z_n)/2.

Parameters
----------
n : int
    Index of the variable, which is also the qubit of its Z factor.

Returns
-------
PauliOperator
    The operator with identity 0.5 and Z_n 0.5.

Examples
--------
>>> p_0(0)
PauliOperator({'I': (0.5+0j), 'Z0': (0.5+0j)})
)";

inline constexpr const char* kProblemToZOperator = R"(Convert a polynomial in binary variables into a Z operator.

Every variable x_i is replaced by (1 - Z_i)/2 and the product is expanded; Z_i squared is
the identity. Variables are numbered by sorting their names as strings ("x10" before "x2").

Parameters
----------
problem : sympy expression
    A polynomial whose symbols stand for binary (0/1) variables.
norm : bool, optional
    Scale the operator so that the mean absolute real part of its coefficients is 1.

Returns
-------
PauliOperator
    The operator; its identity term carries the constant.

Raises
------
ValueError
    With ``norm`` when every coefficient's real part is zero.

Examples
--------
>>> import sympy as sp
>>> x0, x1 = sp.symbols("x0 x1")
>>> problem_to_z_operator(2 * x0 * x1)
PauliOperator({'I': (0.5+0j), 'Z0': (-0.5+0j), 'Z1': (-0.5+0j), 'Z0 Z1': (0.5+0j)})

References
----------
Lucas, "Ising formulations of many NP problems", Frontiers in Physics 2, 5 (2014).
)";

inline constexpr const char* kParameterInterpolate = R"(Starting angles for p + 1 layers from the optimum for p layers.

The gammas and the betas are each interpolated by the polynomial through them at the
nodes cos(pi k / p) and evaluated at the nodes cos(pi k / (p + 1)). One layer is
stretched to two by halving: [g, b] gives [g, g/2, b/2, b], with a warning line.

Parameters
----------
pm : sequence of float
    The 2p angles, the gammas first.

Returns
-------
numpy.ndarray
    The 2(p + 1) angles, the gammas first.

Examples
--------
>>> parameter_interpolate([0.1, 0.2, 0.2, 0.1]).round(12)
array([0.1 , 0.15, 0.25, 0.2 , 0.15, 0.05])

References
----------
Zhou, Wang, Choi, Pichler, Lukin, "Quantum approximate optimization algorithm:
performance, mechanism, and implementation on near-term devices", Phys. Rev. X 10,
021067 (2020).
)";

inline constexpr const char* kPauliZOperatorToCircuit = R"(Circuit of exp(-i gamma H) for a diagonal operator H.

A term c Z_a ... Z_k becomes RZ(2 c gamma) on the qubit of its last Z factor, inside CNOT
ladders from the first factor to the last. Terms without Z factors give no gate: their
coefficients are summed into the returned constant, not multiplied by gamma. The circuit
ends with an identity gate on every listed qubit.

Parameters
----------
operator : PauliOperator
    The diagonal operator H; Z index k acts on ``qlist[k]``.
qlist : list of int
    The qubits.
gamma : float, optional
    The evolution time, pi by default.

Returns
-------
tuple
    (circuit, constant).

Examples
--------
>>> from pytarnix3.hamiltonian import PauliOperator
>>> circuit, constant = pauli_z_operator_to_circuit(PauliOperator({"I": 1.0, "Z0 Z1": 0.5}), [0, 1], 0.1)
>>> constant
1.0
)";

inline constexpr const char* kQAOA = R"(Quantum approximate optimisation of a binary problem.

The problem is a polynomial in binary sympy symbols, or a diagonal ``PauliOperator`` or
``Hamiltonian`` (Z and identity terms). Outcome keys carry variable 0 in the right-most
character.

Parameters
----------
problem : sympy expression, PauliOperator or Hamiltonian
    The objective to minimise.
init_circuit : callable, optional
    Builder of the initial state, called with the qubit list; Hadamards by default.
mixer_circuit : callable, optional
    Builder of the mixer, called with the qubit list and the angle -2 beta; RX(q, -2 beta)
    on every qubit by default.
norm : bool, optional
    Normalise the operator of a sympy problem (see ``problem_to_z_operator``).

Examples
--------
>>> import sympy as sp
>>> x0, x1 = sp.symbols("x0 x1")
>>> probabilities, parameters, loss = QAOA(x0 + x1 - 2 * x0 * x1).run(layer=1)

References
----------
Farhi, Goldstone, Gutmann, "A quantum approximate optimization algorithm",
arXiv:1411.4028 (2014).
Barkoutsos, Nannicini, Robert, Tavernelli, Woerner, "Improving variational quantum
optimization using CVaR", Quantum 4, 256 (2020).
)";

inline constexpr const char* kCalculateEnergy = R"(Objective value of one assignment.

Parameters
----------
x : sequence of int
    Bit i for variable (or qubit) i.

Returns
-------
number
    The value of the problem at ``x``.

Examples
--------
>>> import sympy as sp
>>> x0, x1 = sp.symbols("x0 x1")
>>> QAOA(x0 + 2 * x1).calculate_energy([1, 0])
1
)";

inline constexpr const char* kRunQaoaCircuit = R"(Simulate the QAOA circuit for given angles.

Parameters
----------
gammas, betas : sequence of float
    The phase and mixer angles of each layer.
shots : int, optional
    -1 for exact probabilities, or a positive number of measurements.

Returns
-------
dict
    Outcome keys (qubit 0 right-most) to probabilities or frequencies.

Examples
--------
>>> import sympy as sp
>>> x0, x1 = sp.symbols("x0 x1")
>>> round(QAOA(x0 + x1).run_qaoa_circuit([0.0], [0.0])["00"], 12)
0.25
)";

inline constexpr const char* kRun = R"(Optimise the QAOA angles and return the final distribution.

Parameters
----------
layer : int, optional
    Number of layers (for "interp", the final number).
initial_para : sequence of float, optional
    Starting angles, gammas first; drawn at random in [0, pi) when omitted.
shots : int, optional
    -1 for exact probabilities, or a positive number of measurements per evaluation.
loss_type : str, optional
    "default" (expectation), "CVaR" or "Gibbs".
optimize_type : str, optional
    "default" (all layers at once) or "interp" (layer by layer from ``initial_para``).
optimizer : str, optional
    "SPSA", or a method of ``scipy.optimize.minimize``.
optimizer_option : dict, optional
    Keyword arguments of the minimiser.
**loss_option
    ``alpha`` (CVaR level), ``temperature`` (Gibbs), ``gamma_bounds`` and ``beta_bounds``
    (lists of (lower, upper) pairs per layer).

Returns
-------
tuple
    (distribution sorted by falling probability, parameters, loss).

Examples
--------
>>> import sympy as sp
>>> x0, x1 = sp.symbols("x0 x1")
>>> probabilities, parameters, loss = QAOA(x0 + x1 - 2 * x0 * x1).run(layer=2, optimizer="COBYLA")
)";

}  // namespace qaoa_solver::docs
