"""pytarnix3: the quantum SDK layer (circuits, programs, gates, the CPUQVM state-vector simulator)."""
