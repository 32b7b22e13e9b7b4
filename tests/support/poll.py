# SPDX-License-Identifier: MIT
"""Waiting by looking, never by sleeping a fixed time: on a busy machine any
fixed sleep is either too short or a waste."""
import time


def until(condition, what, timeout=60.0, interval=0.02, alive=None):
    """Calls condition() until it returns something true, and returns that;
    fails naming `what` when `timeout` seconds pass first. alive, when
    given, is called between polls and may raise to say that what is awaited
    can no longer come (a process ended)."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if alive:
            alive()
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)
