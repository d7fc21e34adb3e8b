"""vorededo_zaz: quantum algorithms on the pytarnix3 simulator."""
