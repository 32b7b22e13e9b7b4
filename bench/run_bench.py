# SPDX-License-Identifier: MIT
"""Runs every benchmark and prints one table: ours against a reference
measured in the same run, as a ratio, with its goal.

    PYTHONPATH=tests /usr/bin/python3 bench/run_bench.py BUILD_DIR
    PYTHONPATH=tests /usr/bin/python3 bench/run_bench.py BUILD_DIR --from-logs XBENCH.jsonl [WLBENCH.jsonl]

(the second prints a kept run's display rows again, measuring nothing)

The machines this runs on are shared and noisy, so nothing is timed once:
ours and the references alternate, round after round, and each figure is the
median of its rounds (input to pixels: of all moves of all rounds). The rows
that a user feels are measured from outside the programs on a private X
server (xrows.py); every run's answer is kept in BUILD_DIR/bench/xbench.jsonl.
"""
import json
import os
import statistics
import subprocess
import sys

import peers
import wlrows
import xrows

IN_PROCESS_ROUNDS = 7

# Goals, as ratios of ours to the reference unless said otherwise. The
# floors are Qt's own: what a window with our menu bar costs to start and
# keep, and what Qt costs to deliver a move to a window that draws nothing.
FIRST_FRAME_VS_MENU = 1.05
LATENCY_VS_FASTER_PEER = 0.5
CPU_VS_MENU = 1.5
PRIVATE_DIRTY_VS_MENU = 1.15
LAST_VISIBLE_GOAL_MS = 5.0


def in_process_rows(build):
    """Segments and saving, from plumero_bench."""
    result = subprocess.run(
        [os.path.join(build, "bench", "plumero_bench"), f"--rounds={IN_PROCESS_ROUNDS}",
         "--benchmark_filter=:", "--benchmark_format=json"],
        env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        raise RuntimeError(f"plumero_bench exited with {result.returncode}")
    times = {}
    for one in json.loads(result.stdout)["benchmarks"]:
        row, side, _ = one["name"].split("/")[0].split(":")
        times.setdefault((row, side), []).append(one["real_time"])
    return {key: statistics.median(values) for key, values in times.items()}


def fmt_time(us):
    if us >= 1000:
        return f"{us / 1000:.2f} ms"
    return f"{us:.3f} us" if us < 10 else f"{us:.0f} us"


def fmt_ms(ms):
    return f"{ms:.2f} ms" if ms < 10 else f"{ms:.1f} ms"


def fmt_mib(kb):
    return f"{kb / 1024:.1f} MiB"


def row(label, ours, reference, ratio, goal, met):
    return [label, ours, reference, ratio, goal, met]


def ratio_row(label, ours, reference, show, limit, ratio=None):
    """A row of ours against a reference. `ratio` when given is the median
    of the rounds' own ratios (see per_round); otherwise the ratio of the
    two figures."""
    if ratio is None:
        ratio = ours / reference if reference else float("inf")
    goal = f"<= {limit:.2f}" if limit is not None else "-"
    met = "-" if limit is None else ("yes" if ratio <= limit else "NO")
    return row(label, show(ours), show(reference), f"{ratio:.2f}", goal, met)


def median_of(runs, key):
    return statistics.median(run[key] for run in runs)


def per_round(ours_runs, reference_runs, figure):
    """The median of ours / reference over the rounds, each round's ours
    against the same round's reference: the load on a shared machine drifts
    over minutes, and a round's two runs are seconds apart."""
    ratios = [figure(o) / figure(r) if figure(r) else float("inf")
              for o, r in zip(ours_runs, reference_runs)]
    return statistics.median(ratios)


def by_key(key):
    return lambda run: run[key]


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p / 100 * len(ordered)))]


def start_rows(frame, labels, prefix=""):
    """First frame, the changes until the window settled, and memory once
    shown: ours against the floors (and mtPaint, KolourPaint on X11)."""
    rows = []
    ours = median_of(frame["ours"], "first_frame_ms")
    for name in ("menu", "small", "mtpaint", "kolourpaint"):
        if name in frame:
            rows.append(ratio_row(f"{prefix}First frame / {labels[name]}", ours,
                                  median_of(frame[name], "first_frame_ms"), fmt_ms,
                                  FIRST_FRAME_VS_MENU if name == "menu" else None,
                                  per_round(frame["ours"], frame[name],
                                            by_key("first_frame_ms"))))
    # A window that shows a second picture after its first has not settled
    # with its first frame: every picture it showed on the way counts.
    rows.append(row(f"{prefix}Changes until settled / {labels['menu']}",
                    f"{median_of(frame['ours'], 'changes'):g}",
                    f"{median_of(frame['menu'], 'changes'):g}", "-", "-", "-"))
    for key, what in (("private_dirty_kb", "Private_Dirty"), ("rss_kb", "Resident")):
        for name in ("menu", "small", "mtpaint"):
            if name in frame:
                limit = PRIVATE_DIRTY_VS_MENU if (name, key) == ("menu", "private_dirty_kb") \
                    else None
                rows.append(ratio_row(f"{prefix}{what}, shown / {labels[name]}",
                                      median_of(frame["ours"], key), median_of(frame[name], key),
                                      fmt_mib, limit, per_round(frame["ours"], frame[name],
                                                                by_key(key))))
    return rows


def cpu_rows(runs_of, moves, what, labels, server="X", server_name="X server",
             goal_names=("menu",), prefix=""):
    """CPU per move, program and display server together, ours against
    each program that took the same stroke; how many moves reached the
    picture for those that draw."""
    rows = []

    def per_move(name, key):
        return 1000 * median_of(runs_of[name], key) / moves

    def cost(run):
        return 1000 * (run["program_cpu_ms"] + run["server_cpu_ms"]) / moves

    def total(name):
        return statistics.median(cost(r) for r in runs_of[name])

    others = [n for n in ("menu", "mtpaint", "kolourpaint") if n in runs_of]
    for name in others:
        limit = CPU_VS_MENU if name in goal_names else None
        rows.append(ratio_row(f"{prefix}CPU per move, {what}, program+{server} / {labels[name]}",
                              total("ours"), total(name), fmt_time, limit,
                              per_round(runs_of["ours"], runs_of[name], cost)))
    for name in others:
        rows.append(ratio_row(f"{prefix}  of which {server_name}, {what} / {labels[name]}",
                              per_move("ours", "server_cpu_ms"),
                              per_move(name, "server_cpu_ms"), fmt_time, None,
                              per_round(runs_of["ours"], runs_of[name],
                                        by_key("server_cpu_ms"))))
    ours_drawn = min(r["moves_drawn"] for r in runs_of["ours"])
    for name in [n for n in others if n != "menu"]:
        drawn = min(r["moves_drawn"] for r in runs_of[name])
        rows.append(row(f"{prefix}Moves drawn of {moves}, {what} / {labels[name]}",
                        str(ours_drawn), str(drawn), f"{ours_drawn / max(1, drawn):.2f}", "-", "-"))
    if "mtpaint" not in runs_of and "kolourpaint" not in runs_of:
        rows.append(row(f"{prefix}Moves drawn of {moves}, {what} / moves sent", str(ours_drawn),
                        str(moves), f"{ours_drawn / moves:.2f}", "-", "-"))
    return rows


def x_table(runs, labels):
    rows = []
    peer_names = [name for name in ("mtpaint", "kolourpaint") if name in runs["frame"]]
    frame, steady, burst = runs["frame"], runs["steady"], runs["burst"]

    rows += start_rows(frame, labels)

    # Input to pixels: the goal is against the faster peer.
    latency = {name: [v for run in frame[name] for v in run["latency_ms"]]
               for name in ["ours"] + peer_names}
    faster = min(peer_names, key=lambda n: statistics.median(latency[n]), default=None)
    for name in peer_names:
        limit = LATENCY_VS_FASTER_PEER if name == faster else None
        rows.append(ratio_row(f"Input to pixels, median / {labels[name]}",
                              statistics.median(latency["ours"]),
                              statistics.median(latency[name]), fmt_ms, limit))
    for name in peer_names:
        rows.append(ratio_row(f"Input to pixels, 99th pct / {labels[name]}",
                              percentile(latency["ours"], 99), percentile(latency[name], 99),
                              fmt_ms, None))
    # A move whose pixel never showed (merged into a later one) has no
    # latency: the percentiles above leave it out, so it is counted here.
    sent = sum(run["moves"] for run in frame["ours"])
    unseen = {name: sum(run["unseen"] for run in frame[name]) for name in ["ours"] + peer_names}
    for name in peer_names:
        rows.append(row(f"Input to pixels, moves never shown of {sent} / {labels[name]}",
                        str(unseen["ours"]), str(unseen[name]), "-", "-", "-"))

    # CPU per move: the goal is against the menu window, which takes the
    # same stroke and draws nothing.
    rows += cpu_rows(steady, xrows.STEADY_MOVES, "1,000/s", labels)
    rows += cpu_rows(burst, xrows.BURST_MOVES, "burst", labels, goal_names=())

    # Memory after 100,000 moves (the burst runs, ours the probe build).
    key_of = {"private_dirty_kb": "Private_Dirty", "rss_kb": "Resident"}
    for key, what in key_of.items():
        for name in ("menu", "mtpaint"):
            if name in burst:
                rows.append(ratio_row(f"{what}, after {xrows.TOTAL_MOVES // 1000}k moves / "
                                      f"{labels[name]}", median_of(burst["ours"], "end_" + key),
                                      median_of(burst[name], "end_" + key), fmt_mib, None))

    # The burst, ours alone: segments the probe drew, and when the last
    # move showed on screen after the server had taken it.
    fewest = min(r["segments"] for r in burst["ours"])
    rows.append(row("Burst: segments drawn / moves sent", str(fewest), str(xrows.BURST_MOVES),
                    f"{fewest / xrows.BURST_MOVES:.2f}", "= 1.00",
                    "yes" if fewest == xrows.BURST_MOVES else "NO"))
    lag = median_of(burst["ours"], "last_visible_ms")
    sent = median_of(burst["ours"], "send_ms")
    rows.append(row("Burst: last move on screen / burst", fmt_ms(lag), fmt_ms(sent),
                    f"{lag / sent:.2f}", f"<= {LAST_VISIBLE_GOAL_MS:.0f} ms",
                    "yes" if 0 <= lag <= LAST_VISIBLE_GOAL_MS else "NO"))
    return rows


def table(build):
    t = in_process_rows(build)
    programs = peers.programs(build)
    labels = {p.name: p.label for p in programs}
    missing = [name for name in ("mtPaint", "KolourPaint") if name not in labels.values()]
    with open(os.path.join(build, "bench", "xbench.jsonl"), "w") as log:
        runs = xrows.run_rounds(build, programs, log)
    rows = []
    for width, limit in ((1, 1.0), (5, None), (9, 0.5)):
        key = f"segments_w{width}"
        rows.append(ratio_row(f"Segment, width {width} / QPainter",
                              t[key, "ours"], t[key, "reference"], fmt_time, limit))
    rows += x_table(runs, labels)
    if wlrows.available(build):
        with open(os.path.join(build, "bench", "wlbench.jsonl"), "w") as log:
            wl = wlrows.run_rounds(build, programs, log)
        rows += start_rows(wl["frame"], labels, prefix="Wayland: ")
        rows += cpu_rows(wl["steady"], xrows.STEADY_MOVES, "1,000/s", labels, server="sway",
                         server_name="sway", prefix="Wayland: ")
    else:
        missing.append("sway and wlbench (the Wayland rows)")
    rows.append(ratio_row("Save: EncodeBmp + write / QImage::save",
                          t["save_encode", "ours"], t["save_encode", "reference"], fmt_time, None))
    rows.append(ratio_row("Save: TBitmap::SaveToFile / QImage::save",
                          t["save_file", "ours"], t["save_file", "reference"], fmt_time, None))
    return rows, missing


def read_log(path):
    """A run's answers as run_rounds returns them, from its log."""
    runs = {}
    with open(path) as log:
        for line in log:
            answer = json.loads(line)
            if answer["mode"] == "frame" and "moves" not in answer:
                answer["moves"] = len(answer.get("latency_ms", [])) + answer.get("unseen", 0)
            runs.setdefault(answer["mode"], {}).setdefault(answer["program"], []).append(answer)
    return runs


def table_from_logs(build, x_log, wl_log=None):
    """The display rows again, from a run's kept answers (no measuring)."""
    labels = {p.name: p.label for p in peers.programs(build)}
    rows = x_table(read_log(x_log), labels)
    if wl_log:
        wl = read_log(wl_log)
        rows += start_rows(wl["frame"], labels, prefix="Wayland: ")
        rows += cpu_rows(wl["steady"], xrows.STEADY_MOVES, "1,000/s", labels, server="sway",
                         server_name="sway", prefix="Wayland: ")
    return rows, []


def main():
    # Absolute: the programs run in homes of their own, not here.
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    if len(sys.argv) > 3 and sys.argv[2] == "--from-logs":
        # run_bench.py BUILD --from-logs XBENCH.jsonl [WLBENCH.jsonl]
        rows, missing = table_from_logs(build, *sys.argv[3:5])
    else:
        rows, missing = table(build)
    rows = [row("Row", "Ours", "Reference", "Ratio", "Goal", "Met?")] + rows
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    for r in rows:
        print("  ".join(cell.ljust(w) if i == 0 else cell.rjust(w)
                        for i, (cell, w) in enumerate(zip(r, widths))).rstrip())
    if missing:
        print(f"Not installed, so not measured: {', '.join(missing)} (make bench installs them).")


if __name__ == "__main__":
    main()
