// What the two roads of QuantumKernel_drevik.evaluate share: the matrix being filled and
// the read-out of one circuit run.
#pragma once

#include <memory>

#include "feature_states.h"
#include "support/support.h"

namespace brossim {

namespace nb = nanobind;

// The values of one evaluate call that the batches fill `kernel` from.
struct KernelFill {
  nb::handle self;
  nb::handle x_vec, y_vec;
  nb::handle kernel;
  nb::handle mus, nus;         // the pair list: row indices into x_vec and y_vec
  nb::handle measurement_basis;
  bool is_symmetric;
};

// counts = _run_circuit(self._n_qbits, x_row, y_row), then the entry
// counts[measurement_basis] / np.sum(list(counts.values())), or 0.0001 when forming it
// raises anything but KeyboardInterrupt. An error of the run itself passes to the caller.
nb::object entry_of_run(support::Call& call, const KernelFill& fill, nb::handle x_row, nb::handle y_row);

// kernel[i, j] = value; and when the matrix is symmetric, kernel[j, i] = kernel[i, j].
void store_entry(const KernelFill& fill, nb::handle index, nb::handle value);

// The circuit road's reads of pair p: i = mus[p], j = nus[p], then x_vec[i] and y_vec[j], with
// numpy's indexing (its IndexError, a negative index counting from the end).
struct PairRows {
  nb::object i, j, x_i, y_j;
};
PairRows pair_rows(const KernelFill& fill, Py_ssize_t p);

// if np.all(x_i == y_j): kernel[i, j] = 1 (and kernel[j, i] = 1 for one set): equal rows
// get their entry without a run. False, with nothing stored, for rows that differ.
bool stored_if_equal(support::Call& call, const KernelFill& fill, const PairRows& pair);

// The direct road: entries computed from the feature states instead of circuits. A run of
// 1024 shots counts Binomial(1024, p) all-zero outcomes, p the circuit's all-zero
// probability, and nothing else of the run reaches the matrix; the count is drawn from the
// SDK's own generator, as the run would draw its shots.
class DirectRoad {
 public:
  // The road for one evaluate call, when nothing observable tells it from the circuit
  // road: the module globals are the module's own, the data are plain numpy arrays whose
  // values float arithmetic sees exactly as doubles, finite in the features that enter the
  // circuit, `_n_qbits` is an integer the circuit and the simulator accept. Null otherwise.
  static std::unique_ptr<DirectRoad> prepare(support::Call& call, const KernelFill& fill);

  // True while the circuit road would still call only the module's own objects.
  bool open(support::Call& call) const;

  // The pairs at positions [start, end) of the pair list: 1 for equal rows, a drawn entry
  // otherwise (the circuit road for a pair whose angles overflow, so that the simulator
  // reports it, and for a position or a row index outside the arrays, so that numpy's
  // indexing answers it). Stops on Ctrl-C: `signals` counts the pairs of every batch.
  void fill(support::Call& call, Py_ssize_t start, Py_ssize_t end, support::py::SignalWatch& signals);

 private:
  DirectRoad(const KernelFill& fill, nb::object n_qbits, double pi, support::py::FloatRows x_rows,
             support::py::FloatRows y_rows, std::size_t n);

  bool rows_equal(std::size_t i, std::size_t j) const;
  void store(std::size_t i, std::size_t j, double value);
  // Pair p as the circuit road reads, runs and stores it.
  void store_by_circuit(support::Call& call, Py_ssize_t p);

  KernelFill fill_;
  nb::object n_qbits_;  // _n_qbits as read when the road was prepared
  double pi_;
  support::py::FloatRows x_rows_, y_rows_;
  FeatureStates x_states_, y_states_;
  support::py::ArrayView mus_, nus_;
  support::py::MatrixView kernel_;
};

}  // namespace brossim
