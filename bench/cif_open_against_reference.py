#!/usr/bin/env python3
"""Times opening a large CIF in the program and in an independent reader, in one
run on the same cores, interleaved and repeated.

Each round runs the benchmark program once (one process, one opening, which
writes its file first) and then, on the file it wrote, gemmi's cif.read and
make_small_structure_from_block in a fresh process; the figures are medians of
the rounds. The shared machine's load changes between minutes, so only figures
of one run compare.

    bench/cif_open_against_reference.py [--cores 0,1] [--rounds 5]
        [--bench build/bench/quorel_bench] [--case supercell|random|both]

gemmi comes from python3-gemmi (scripts/quorel.sh test installs it); when this
interpreter lacks it, /usr/bin/python3 runs the reference.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Benchmark name -> the file it writes (its own temporary folder, as the benchmark names it).
CASES = {
    "supercell": ("BM_OpenSupercellCifAsTheMenuDoes", "quorel-cif-supercell-bench/SiC_supercell.cif"),
    "random": ("BM_OpenLargeStructureCif", "quorel-cif-open-bench/large.cif"),
}

REFERENCE = r"""
import sys, time, gemmi
t0 = time.perf_counter()
doc = gemmi.cif.read(sys.argv[1])
t1 = time.perf_counter()
st = gemmi.make_small_structure_from_block(doc.sole_block())
t2 = time.perf_counter()
print(t1 - t0, t2 - t1, len(st.sites))
"""


def reference_python():
    try:
        import gemmi  # noqa: F401
        return sys.executable
    except ImportError:
        return "/usr/bin/python3"


def pinned(cores, command):
    return ["taskset", "-c", cores] + command


def run_program(bench, cores, name):
    out = subprocess.run(
        pinned(cores, [bench, "--benchmark_filter=^" + name + "/", "--benchmark_format=json"]),
        check=True, capture_output=True, text=True,
        env=dict(os.environ, QT_QPA_PLATFORM="offscreen", OMP_WAIT_POLICY="passive")).stdout
    runs = json.loads(out)["benchmarks"]
    if not runs or runs[0].get("error_occurred"):
        sys.exit("the benchmark %s did not run: %s" % (name, runs[0].get("error_message") if runs else out))
    run = runs[0]
    scale = {"s": 1.0, "ms": 1e-3, "us": 1e-6, "ns": 1e-9}[run["time_unit"]]
    return run["real_time"] * scale, run


def run_reference(python, cores, path):
    out = subprocess.run(pinned(cores, [python, "-c", REFERENCE, path]), check=True, capture_output=True,
                         text=True).stdout.split()
    return float(out[0]), float(out[1]), int(out[2])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", default=os.path.join(HERE, "..", "build", "bench", "quorel_bench"))
    parser.add_argument("--cores", default="0,1", help="taskset core list for both readers")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--case", choices=["supercell", "random", "both"], default="supercell")
    args = parser.parse_args()
    python = reference_python()
    cases = ["supercell", "random"] if args.case == "both" else [args.case]
    for case in cases:
        name, relative = CASES[case]
        path = os.path.join(tempfile.gettempdir(), relative)
        program, read, build = [], [], []
        for r in range(args.rounds):
            seconds, run = run_program(args.bench, args.cores, name)
            program.append(seconds)
            ref_read, ref_build, sites = run_reference(python, args.cores, path)
            read.append(ref_read)
            build.append(ref_build)
            total = ref_read + ref_build
            print("%s round %d: program %.2f s (%d atoms), reference %.2f s (read %.2f, build %.2f, %d sites), "
                  "ratio %.2f" % (case, r + 1, seconds, int(run.get("atoms", 0)), total, ref_read, ref_build, sites,
                                  seconds / total), flush=True)
        totals = [a + b for a, b in zip(read, build)]
        ratios = [p / t for p, t in zip(program, totals)]
        print("%s on cores %s, %d rounds, medians: program %.2f s, reference %.2f s (read %.2f, build %.2f), "
              "ratio %.2f (per-round ratios %s)" % (
                  case, args.cores, args.rounds, statistics.median(program), statistics.median(totals),
                  statistics.median(read), statistics.median(build), statistics.median(ratios),
                  " ".join("%.2f" % x for x in ratios)))


if __name__ == "__main__":
    main()
