// The phase-estimation stage of the analysis and its inverse. Two phase qubits (q1, q2)
// receive Hadamard gates and read out through a two-qubit Fourier transform; between them
// sits a fixed block on q3 (two features) or q3 and q4 (four features). For two features the
// threshold's place among the eigenvalues chooses the phase gates of that block: one set
// when it lies below both, another when it lies from the smallest up to the largest, none
// otherwise. Every angle is a fixed multiple of pi.
#include <iterator>
#include <numbers>

#include "QPCA.h"
#include "register_circuit.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;
using std::numbers::pi;

namespace {

// if tao < min(m):
bool below_every_eigenvalue(Call& call, nb::handle m, nb::handle tao) {
  return py::lt(tao, call.global("min")(m));
}

// if tao >= min(m) and tao < max(m):
bool from_smallest_below_largest(Call& call, nb::handle m, nb::handle tao) {
  return py::ge(tao, call.global("min")(m)) && py::lt(tao, call.global("max")(m));
}

// The gates of the middle block for four features, on positions of q_list.
enum class Shape { x, cnot, cr, controlled_y };
struct Row {
  Shape shape;
  int a, b;  // X: a; CNOT and CR: control a, target b; controlled Y: control a, target b
  double angle = 0.0;
};

constexpr Row kFourFeatureBlock[] = {
    {Shape::x, 3, 0},        {Shape::cr, 3, 4, pi / 4},   {Shape::cnot, 2, 3},     {Shape::cr, 3, 4, -pi / 4},
    {Shape::cnot, 2, 3},     {Shape::cr, 2, 4, pi / 4},   {Shape::x, 3, 0},        {Shape::controlled_y, 3, 4},
    {Shape::cnot, 3, 4},     {Shape::cnot, 2, 3},         {Shape::cnot, 3, 4},     {Shape::controlled_y, 3, 4},
    {Shape::cnot, 2, 3},     {Shape::controlled_y, 2, 4}, {Shape::cnot, 2, 4},     {Shape::cr, 3, 4, pi / 4},
    {Shape::cnot, 2, 3},     {Shape::cr, 3, 4, -pi / 4},  {Shape::cnot, 2, 3},     {Shape::cr, 2, 4, pi / 4},
    {Shape::controlled_y, 1, 3}, {Shape::cnot, 1, 3},     {Shape::cnot, 4, 1},     {Shape::cnot, 1, 3},
    {Shape::controlled_y, 1, 3}, {Shape::cnot, 4, 1},     {Shape::controlled_y, 4, 3}, {Shape::cnot, 4, 3},
};

// A row, or its inverse (angle_sign -1): only CR is not its own inverse.
void append_row(RegisterCircuit& cir, const Row& row, double angle_sign) {
  switch (row.shape) {
    case Shape::x: cir.gate("X", {row.a}); break;
    case Shape::cnot: cir.gate("CNOT", {row.a, row.b}); break;
    case Shape::cr: cir.gate("CR", {row.a, row.b}, {angle_sign * row.angle}); break;
    case Shape::controlled_y: cir.controlled(row.a, "Y", {row.b}); break;
  }
}

void four_feature_block(RegisterCircuit& cir) {
  for (const Row& row : kFourFeatureBlock) append_row(cir, row, 1.0);
}

// Its inverse: the rows in reverse order, every CR angle negated.
void four_feature_block_reverse(RegisterCircuit& cir) {
  for (auto row = std::rbegin(kFourFeatureBlock); row != std::rend(kFourFeatureBlock); ++row) append_row(cir, *row, -1.0);
}

}  // namespace

// _phase_estimation_cir(q_list, m, tao, n=2): Hadamards on the phase qubits, the middle
// block, then the inverse Fourier transform with q1 as the high-order bit.
nb::object phase_estimation_cir(Call& call, nb::handle q_list, nb::handle m, nb::handle tao, nb::handle n) {
  RegisterCircuit cir(call, q_list);
  cir.gate("H", {1}).gate("H", {2});
  if (has_features(n, 2)) {
    cir.controlled(2, "U3", {3}, {-pi / 2, -pi / 2, pi / 2});
    if (below_every_eigenvalue(call, m, tao)) {
      cir.gate("U1", {2}, {5 * pi / 4}).gate("CNOT", {1, 3}).gate("U1", {1}, {pi});
    }
    if (from_smallest_below_largest(call, m, tao)) {
      cir.gate("U1", {2}, {3 * pi / 4}).gate("CNOT", {1, 3});
    }
  }
  if (has_features(n, 4)) four_feature_block(cir);
  cir.gate("SWAP", {1, 2}).gate("H", {2}).gate("CR", {1, 2}, {-pi / 2}).gate("H", {1});
  return cir.circuit();
}

extern const support::FunctionDef phase_estimation_cir_def =
    support::def<phase_estimation_cir>("_phase_estimation_cir(q_list, m, tao, n=2)");

// _phase_estimation_reverse_cir(q_list, m, tao, n=2): the exact inverse of the forward
// stage for the same arguments. The two branch blocks keep their forward order; at most
// one of them applies, so the result is still the inverse.
nb::object phase_estimation_reverse_cir(Call& call, nb::handle q_list, nb::handle m, nb::handle tao,
                                        nb::handle n) {
  RegisterCircuit cir(call, q_list);
  cir.gate("H", {1}).controlled(1, "U1", {2}, {pi / 2}).gate("H", {2}).gate("SWAP", {1, 2});
  if (has_features(n, 2)) {
    if (below_every_eigenvalue(call, m, tao)) {
      cir.gate("U1", {1}, {-pi}).gate("CNOT", {1, 3}).gate("U1", {2}, {-5 * pi / 4});
    }
    if (from_smallest_below_largest(call, m, tao)) {
      cir.gate("CNOT", {1, 3}).gate("U1", {2}, {-3 * pi / 4});
    }
    cir.controlled(2, "U3", {3}, {-pi / 2, pi / 2, -pi / 2});
  }
  if (has_features(n, 4)) four_feature_block_reverse(cir);
  cir.gate("H", {1}).gate("H", {2});
  return cir.circuit();
}

extern const support::FunctionDef phase_estimation_reverse_cir_def =
    support::def<phase_estimation_reverse_cir>("_phase_estimation_reverse_cir(q_list, m, tao, n=2)");
