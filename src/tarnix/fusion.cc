#include "tarnix/fusion.h"

#include <bit>
#include <optional>

#include "tarnix/bit_helpers.h"
#include "tarnix/diagonal_run.h"
#include "tarnix/interruption.h"

namespace tarnix {
namespace {

// A run is given up when this many operations past its last diagonal point have not
// brought the wires back, so scanning stays linear in the number of operations.
constexpr std::size_t kRunLookahead = 64;

bool joins_diagonal_run(const GateOp& op) {
  return op.shape == GateOp::Shape::Diagonal || op.is_cnot();
}

// The longest diagonal run starting at `begin` whose product is diagonal.
struct DiagonalRun {
  std::size_t end;  // one past its last operation; `begin` when there is none
  std::vector<PhaseFactor> factors;
  std::uint64_t support = 0;
  bool worth_a_pass = false;  // holds a CNOT or a multi-qubit diagonal
};

DiagonalRun scan_diagonal_run(const std::vector<GateOp>& ops, std::size_t begin) {
  DiagonalRunBuilder builder;
  DiagonalRun run{begin, {}, 0, false};
  std::size_t kept = 0;
  std::uint64_t support = 0;
  bool multi_qubit = false;
  for (std::size_t j = begin; j < ops.size() && joins_diagonal_run(ops[j]) &&
                              j - run.end < kRunLookahead; ++j) {
    const GateOp& op = ops[j];
    if (op.is_cnot()) {
      builder.add_cnot(std::countr_zero(op.ctrl_mask), op.q0);
    } else {
      builder.add_diagonal(op.q0, op.ctrl_mask, op.m[0], op.m[3]);
    }
    support |= op.touched();
    multi_qubit = multi_qubit || op.ctrl_mask != 0;
    if (builder.wires_restored()) {
      run.end = j + 1;
      run.support = support;
      run.worth_a_pass = multi_qubit;
      kept = builder.factor_count();
    }
  }
  run.factors = builder.merged(kept);
  return run;
}

bool is_identity(const Matrix2& m) {
  return m[0] == cplx(1.0) && m[1] == cplx(0.0) && m[2] == cplx(0.0) && m[3] == cplx(1.0);
}

Pass pass_of(const GateOp& op) {
  switch (op.shape) {
    case GateOp::Shape::Dense: return MatrixPass{op.q0, op.ctrl_mask, op.m};
    case GateOp::Shape::Diagonal: return DiagonalGatePass{op.q0, op.ctrl_mask, op.m[0], op.m[3]};
    case GateOp::Shape::Flip: return FlipPass{op.q0, op.ctrl_mask};
    case GateOp::Shape::Swap: return SwapPass{op.q0, op.q1, op.ctrl_mask};
  }
  return FlipPass{op.q0, op.ctrl_mask};
}

// Emits passes in order while holding one-qubit matrices per qubit.
class PassBuilder {
 public:
  PassBuilder(int n, bool from_zero_state)
      : n_(n), fresh_(from_zero_state), held_(static_cast<std::size_t>(n)) {}

  void add_single_qubit(int q, const Matrix2& m) {
    std::optional<Matrix2>& h = held_[static_cast<std::size_t>(q)];
    h = h ? multiply(m, *h) : m;
    held_mask_ |= bit(q);
  }

  void add(const GateOp& op) {
    release_held(op.touched());
    emit(pass_of(op));
  }

  void add(DiagonalRun run) {
    // Held diagonal matrices on the run's qubits join the run (they come before it and
    // commute with it); other held matrices on its qubits are written out first.
    for (std::uint64_t m = run.support & held_mask_; m; m &= m - 1) {
      const int q = std::countr_zero(m);
      const Matrix2& h = *held_[static_cast<std::size_t>(q)];
      if (shape_of(h) != GateOp::Shape::Diagonal) continue;
      run.factors.insert(run.factors.begin(), PhaseFactor{{}, bit(q), h[0], h[3]});
      held_[static_cast<std::size_t>(q)].reset();
      held_mask_ &= ~bit(q);
    }
    release_held(run.support);
    if (!run.factors.empty()) emit(diagonal_pass_of(std::move(run.factors)));
  }

  std::vector<Pass> finish() {
    release_held(held_mask_);
    return std::move(passes_);
  }

 private:
  void emit(Pass pass) {
    release_held(fresh_ ? held_mask_ : 0);
    fresh_ = false;
    passes_.push_back(std::move(pass));
  }

  // Writes out the held matrices of the `qubits` bits. On a fresh register every held
  // matrix comes before any pass, so all of them go into the product state at once.
  void release_held(std::uint64_t qubits) {
    if ((qubits & held_mask_) == 0) return;
    if (fresh_) {
      write_product_state();
      held_mask_ = 0;
    } else {
      write_held(qubits & held_mask_);
      held_mask_ &= ~qubits;
    }
  }

  void write_product_state() {
    ProductStatePass init;
    init.columns.reserve(static_cast<std::size_t>(n_));
    for (std::optional<Matrix2>& h : held_) {
      init.columns.push_back(h ? Column{(*h)[0], (*h)[2]} : Column{1.0, 0.0});
      h.reset();
    }
    fresh_ = false;
    passes_.push_back(std::move(init));
  }

  // The diagonal matrices together make one diagonal pass, each other one a pass of its
  // own shape.
  void write_held(std::uint64_t qubits) {
    std::vector<PhaseFactor> diagonal;
    for (; qubits; qubits &= qubits - 1) {
      const int q = std::countr_zero(qubits);
      std::optional<Matrix2>& h = held_[static_cast<std::size_t>(q)];
      const GateOp::Shape shape = shape_of(*h);
      if (shape == GateOp::Shape::Diagonal) {
        if (!is_identity(*h)) diagonal.push_back(PhaseFactor{{}, bit(q), (*h)[0], (*h)[3]});
      } else {
        passes_.push_back(pass_of(GateOp{shape, q, -1, 0, *h}));
      }
      h.reset();
    }
    if (!diagonal.empty()) passes_.push_back(diagonal_pass_of(std::move(diagonal)));
  }

  // A single factor that is a controlled diagonal gate gets the gate's own kernel, which
  // visits only the amplitudes it changes.
  Pass diagonal_pass_of(std::vector<PhaseFactor> factors) const {
    if (factors.size() == 1 && is_gate_like(factors[0])) {
      const PhaseFactor& f = factors[0];
      std::uint64_t ctrl = 0;
      for (std::uint64_t c : f.controls) ctrl |= c;
      return DiagonalGatePass{std::countr_zero(f.selector), ctrl, f.f0, f.f1};
    }
    return PhaseRunPass{std::move(factors)};
  }

  int n_;
  bool fresh_;
  std::vector<std::optional<Matrix2>> held_;
  std::uint64_t held_mask_ = 0;
  std::vector<Pass> passes_;
};

}  // namespace

std::vector<Pass> fuse(const std::vector<GateOp>& ops, int n, bool from_zero_state) {
  PassBuilder builder(n, from_zero_state);
  InterruptionMeter meter(InterruptionMeter::kItemBudget);
  for (std::size_t i = 0; i < ops.size();) {
    meter.credit(1);
    if (joins_diagonal_run(ops[i])) {
      DiagonalRun run = scan_diagonal_run(ops, i);
      if (run.end > i) {
        // A run without CNOTs or controls is a few one-qubit diagonals: they are held like
        // any one-qubit gate, to merge with their neighbours on the same qubit.
        const std::size_t end = run.end;
        if (run.worth_a_pass) {
          builder.add(std::move(run));
        } else {
          for (std::size_t j = i; j < end; ++j) builder.add_single_qubit(ops[j].q0, ops[j].m);
        }
        i = end;
        continue;
      }
    }
    if (ops[i].is_single_qubit()) {
      builder.add_single_qubit(ops[i].q0, ops[i].m);
    } else {
      builder.add(ops[i]);
    }
    ++i;
  }
  return builder.finish();
}

}  // namespace tarnix
