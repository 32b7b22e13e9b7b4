# SPDX-License-Identifier: MIT
# Placeholder, filled below.
