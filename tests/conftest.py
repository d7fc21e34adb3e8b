import matplotlib

# Tests that plot draw off screen.
matplotlib.use("Agg")
