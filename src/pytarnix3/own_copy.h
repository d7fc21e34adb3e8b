// A copy of a circuit, program or operator that Python holds, for work with interruption
// points: the signal handlers run there, and other threads once the GIL is handed on, may
// change the object in place (append to it, add to it), which must not change under the
// work (nor reallocate or free what the work reads).
#pragma once

namespace pytarnix3 {

template <class T>
T own_copy(const T& shared) {
  return shared;
}

}  // namespace pytarnix3
