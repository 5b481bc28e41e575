#!/usr/bin/env python3
"""Times kdat create against zip -r -6 packing the same tree.

The tree is the corpus's files, extracted once from its DAT archive into
DATA/<corpus>/tree (kept for later runs). Each round packs it with
`kdat create -q --no-progress` (zlib level 6, its default) on every core,
as by default, with the same and `-j 1`, and with `zip -r -q -6` run inside
the tree, in an order that turns from round to round, each into a fresh
output file. The summary gives each tool's median and min-max time, its
peak memory (ru_maxrss, through GNU time), the size of what it wrote, and
each kdat's time relative to zip's (the median of the per-round ratios).
Each archive kdat writes is checked with `kdat test` and against the
corpus's file count, outside the timing.

    bench/make_corpus.py /work/bench-data --corpus large
    bench/pack.py --data /work/bench-data --build build-release
"""

import argparse
import json
import os
import statistics
import subprocess

import run as bench

TOOLS = ["kdat", "kdat-j1", "zip"]
KDAT_OPTIONS = {"kdat": [], "kdat-j1": ["-j", "1"]}
MiB = 1 << 20


def ensure_tree(args, name):
    source = os.path.join(args.data, name)
    tree = os.path.join(source, "tree")
    if not os.path.isdir(tree):
        subprocess.run([os.path.join(args.build, "kdat"), "extract", "-q", "--no-progress", "-C", tree,
                        os.path.join(source, name + ".dat")], check=True)
    return tree


def pack(tool, args, tree, output):
    if os.path.exists(output):
        os.remove(output)
    os.sync()  # the previous run's writes must not be flushed during this one
    if tool in KDAT_OPTIONS:
        return bench.run_command([os.path.join(args.build, "kdat"), "create", "-q", "--no-progress",
                                  *KDAT_OPTIONS[tool], output, tree])
    here = os.getcwd()
    os.chdir(tree)
    try:
        return bench.run_command(["zip", "-r", "-q", "-6", output, "."])
    finally:
        os.chdir(here)


def check(args, corpus, output):
    subprocess.run([os.path.join(args.build, "kdat"), "test", "-q", output], check=True)
    listing = subprocess.run([os.path.join(args.build, "kdat"), "list", "--json", output], check=True,
                             capture_output=True, text=True).stdout
    if len(json.loads(listing)["entries"]) != corpus["files"]:
        raise RuntimeError(f"{output}: not every file was packed")


def bench_corpus(args, name):
    source = os.path.join(args.data, name)
    with open(os.path.join(source, "corpus.json")) as summary:
        corpus = json.load(summary)
    tree = ensure_tree(args, name)
    bench.warm_cache(os.path.join(parent, file) for parent, _, files in os.walk(tree) for file in files)
    print(f"== corpus {name}: {corpus['files']} files in {corpus['folders']} folders, "
          f"{corpus['extracted_bytes'] / MiB:.1f} MiB; build {args.build}, {args.rounds} rounds after "
          f"{args.warmup} warm-up round(s), load average {os.getloadavg()[0]:.2f}")
    os.makedirs(args.work, exist_ok=True)
    outputs = {tool: os.path.join(args.work, f"{name}-packed-{tool}.dat") for tool in KDAT_OPTIONS}
    outputs["zip"] = os.path.join(args.work, name + "-packed.zip")
    for _ in range(args.warmup):
        for tool in TOOLS:
            pack(tool, args, tree, outputs[tool])
    runs = {tool: [] for tool in TOOLS}
    sizes = {}
    for n in range(args.rounds):
        turn = n % len(TOOLS)
        for tool in TOOLS[turn:] + TOOLS[:turn]:
            runs[tool].append(pack(tool, args, tree, outputs[tool]))
            sizes[tool] = os.path.getsize(outputs[tool])
        for tool in KDAT_OPTIONS:
            check(args, corpus, outputs[tool])
        print(f"   round {n + 1}: " + "  ".join(f"{tool} {runs[tool][-1].seconds:.3f}s" for tool in TOOLS), flush=True)
    print(f"   {'tool':<8}{'median s':>10}{'min-max s':>18}{'peak MiB':>10}{'written MiB':>13}")
    for tool in TOOLS:
        times = [r.seconds for r in runs[tool]]
        print(f"   {tool:<8}{statistics.median(times):>10.3f}{min(times):>9.3f}-{max(times):<8.3f}"
              f"{max(r.peak_mib for r in runs[tool]):>10.1f}{sizes[tool] / MiB:>13.1f}")
    for tool in KDAT_OPTIONS:
        ratio = statistics.median(k.seconds / z.seconds for k, z in zip(runs[tool], runs["zip"]))
        print(f"   {tool} / zip time (median of the rounds): {ratio:.3f}")
    for tool in TOOLS:
        os.remove(outputs[tool])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", required=True, help="the folder bench/make_corpus.py wrote")
    parser.add_argument("--build", required=True, help="a build folder holding kdat")
    parser.add_argument("--corpus", nargs="+", default=["large"])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--work", help="where the archives go (default: DATA/runs)")
    args = parser.parse_args()
    args.data = os.path.abspath(args.data)
    args.build = os.path.abspath(args.build)
    args.work = os.path.abspath(args.work or os.path.join(args.data, "runs"))
    for name in args.corpus:
        bench_corpus(args, name)


if __name__ == "__main__":
    main()
