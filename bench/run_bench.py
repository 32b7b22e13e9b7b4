"""Runs every benchmark and prints one table: ours against a reference
measured in the same run, as a ratio, with its goal.

    /usr/bin/python3 bench/run_bench.py BUILD_DIR

The machines this runs on are shared and noisy, so nothing is timed once:
ours and the reference alternate, round after round, and each side's figure
is the median of its rounds. The rows that need a window system get a
private Xvfb of their own.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

IN_PROCESS_ROUNDS = 7
START_ROUNDS = 25
BURST_ROUNDS = 5
BURST_LAG_GOAL_MS = 15.0


def run(command, env):
    """The command's standard output; its errors are shown only if it fails."""
    result = subprocess.run(command, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        raise RuntimeError(f"{' '.join(command)} exited with {result.returncode}")
    return result.stdout


def in_process_rows(build):
    """Segments and saving, from plumero_bench."""
    out = run([os.path.join(build, "bench", "plumero_bench"), f"--rounds={IN_PROCESS_ROUNDS}",
               "--benchmark_filter=:", "--benchmark_format=json"],
              dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    times = {}
    for result in json.loads(out)["benchmarks"]:
        row, side, _ = result["name"].split("/")[0].split(":")
        times.setdefault((row, side), []).append(result["real_time"])
    return {key: statistics.median(values) for key, values in times.items()}


class Xvfb:
    """A private X server on a free display; -noreset keeps it from resetting
    each time its last client leaves, which would add to the next start-up."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        # The same surroundings for every program: an empty home, so that no
        # saved settings of a reference program change what it does.
        self.home = tempfile.TemporaryDirectory()
        runtime = os.path.join(self.home.name, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = dict(os.environ, DISPLAY=":" + number, QT_QPA_PLATFORM="xcb",
                        HOME=self.home.name, XDG_RUNTIME_DIR=runtime)
        for name in ("WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "XDG_CONFIG_HOME"):
            self.env.pop(name, None)

    def xlaunch(self, build, *args):
        return json.loads(run([os.path.join(build, "bench", "xlaunch"), *args], self.env))

    def close(self):
        self.process.terminate()
        self.process.wait(5)
        self.home.cleanup()


def x_rows(build):
    """Start-up and memory of ours and the references, then the burst."""
    programs = {"ours": os.path.join(build, "plumero"),
                "minimal": os.path.join(build, "bench", "minimal_window")}
    titles = {"ours": "pLuMeRo", "minimal": "Minimal"}
    mtpaint = shutil.which("mtpaint")
    if mtpaint:
        programs["mtpaint"] = mtpaint
    names = list(programs)
    xvfb = Xvfb()
    try:
        for name in names:  # fills the file caches and font caches for all alike
            mapped = xvfb.xlaunch(build, "start", programs[name])["name"]
            if name in titles and mapped != titles[name]:
                raise RuntimeError(f"{programs[name]} mapped {mapped!r}, not its window")
        starts = {name: [] for name in names}
        for round_ in range(START_ROUNDS):
            order = names[round_ % len(names):] + names[:round_ % len(names)]
            for name in order:
                starts[name].append(xvfb.xlaunch(build, "start", programs[name]))
        bursts = [xvfb.xlaunch(build, "burst", os.path.join(build, "bench", "plumero_probe"))
                  for _ in range(BURST_ROUNDS)]
    finally:
        xvfb.close()
    medians = {name: {key: statistics.median(one[key] for one in runs)
                      for key in ("startup_ms", "rss_kb", "private_kb")}
               for name, runs in starts.items()}
    return medians, bursts


def fmt_time(us):
    if us >= 1000:
        return f"{us / 1000:.2f} ms"
    return f"{us:.3f} us" if us < 10 else f"{us:.0f} us"


def row(label, ours, reference, ratio, goal, met):
    return [label, ours, reference, ratio, goal, met]


def ratio_row(label, ours, reference, show, limit):
    ratio = ours / reference
    goal = f"<= {limit:.2f}" if limit is not None else "-"
    met = "-" if limit is None else ("yes" if ratio <= limit else "NO")
    return row(label, show(ours), show(reference), f"{ratio:.2f}", goal, met)


def table(build):
    t = in_process_rows(build)
    medians, bursts = x_rows(build)
    rows = []
    for width, limit in ((1, 1.0), (5, None), (9, 0.5)):
        key = f"segments_w{width}"
        rows.append(ratio_row(f"1 Segment, width {width} / QPainter",
                              t[key, "ours"], t[key, "reference"], fmt_time, limit))

    ours = medians["ours"]
    for number, key, what, show in (
            ("3", "startup_ms", "Start-up to map", lambda v: f"{v:.1f} ms"),
            ("4", "rss_kb", "Resident memory", lambda v: f"{v / 1024:.1f} MiB"),
            ("4", "private_kb", "Private memory", lambda v: f"{v / 1024:.1f} MiB")):
        rows.append(ratio_row(f"{number} {what} / minimal Qt",
                              ours[key], medians["minimal"][key], show, 1.05))
        if "mtpaint" in medians:
            rows.append(ratio_row(f"{number} {what} / mtPaint",
                                  ours[key], medians["mtpaint"][key], show, 1.0))
        else:
            rows.append(row(f"{number} {what} / mtPaint", show(ours[key]), "not installed",
                            "-", "<= 1.00", "-"))

    events = bursts[0]["events"]
    fewest = min(b["segments"] for b in bursts)
    rows.append(row("5 Burst: segments / motion events", str(fewest), str(events),
                    f"{fewest / events:.2f}", "= 1.00", "yes" if fewest == events else "NO"))
    lag = statistics.median(b["lag_ms"] for b in bursts)
    burst = statistics.median(b["burst_ms"] for b in bursts)
    rows.append(row("5 Burst: last segment lag / burst", f"{lag:.2f} ms", f"{burst:.1f} ms",
                    f"{lag / burst:.2f}", f"<= {BURST_LAG_GOAL_MS:.0f} ms",
                    "yes" if lag <= BURST_LAG_GOAL_MS else "NO"))

    rows.append(ratio_row("6 Save: EncodeBmp + write / QImage::save",
                          t["save_encode", "ours"], t["save_encode", "reference"], fmt_time, None))
    rows.append(ratio_row("6 Save: TBitmap::SaveToFile / QImage::save",
                          t["save_file", "ours"], t["save_file", "reference"], fmt_time, None))
    return rows


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rows = [row("Row", "Ours", "Reference", "Ratio", "Goal", "Met?")] + table(build)
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    for r in rows:
        print("  ".join(cell.ljust(w) if i == 0 else cell.rjust(w)
                        for i, (cell, w) in enumerate(zip(r, widths))).rstrip())


if __name__ == "__main__":
    main()
