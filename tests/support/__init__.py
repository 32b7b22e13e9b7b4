# SPDX-License-Identifier: MIT
"""What the tests and the benchmarks share: private X servers and Wayland
compositors, a session bus, the program's window as the tests see it, and
the processes they start. hermetic.py puts the folder above this package on
PYTHONPATH for every test, so a test imports it as `support.<module>`."""
