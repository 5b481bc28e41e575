#!/usr/bin/env python3
"""Times the Python module over libkdat beside kdat itself and Python's zipfile.

Every row is a fresh process of Debian's /usr/bin/python3 (or of kdat), timed
from its start to its end, its peak resident memory taken by GNU time; rows
run in an order that turns from round to round.

  read every entry    `for e in a: a.read(e)` over the large corpus's archive,
                      beside `kdat test -j 1` on it (which reads and inflates
                      every entry on one thread, as the loop does) and beside
                      zipfile's `z.read(i)` of every member of large.zip.
  stream 1 GiB        one compressed entry of 1 GiB read through
                      `a.open(name)` in 1 MiB reads, beside `kdat cat` of it
                      into /dev/null and zipfile's `z.open(name)` of the same
                      member in 1 MiB reads; the module's peak beside that
                      of the interpreter that imports it and reads nothing.
  open + namelist     `kdat.open` of the many-small corpus's 100,000 entries
                      and `namelist()`, timed inside the process (the
                      interpreter's start left out), beside zipfile's
                      ZipFile() and namelist() of many-small.zip.

The 1 GiB entry is made once into DATA/python/: a file of 256 blocks of 4 MiB
of generated text (each block starts with its number, so no two are alike),
packed by `kdat create` into big.dat and by zipfile at level 6 into big.zip;
its SHA-256 is kept in big.json, and the file itself removed.

Checks outside the timing: the bytes every entry read in Python gives against
the large corpus's manifest, the streamed entry's digest against big.json,
and the names namelist() gives against the many-small manifest. A row that
fails, or whose check fails, is shown as failed, never with its figures.

Targets: reading every entry at most 1.3x kdat test -j 1; streaming at least
0.8x kdat cat's speed (kdat cat's time over the module's), with a peak at
most 32 MiB above the bare interpreter's; open + namelist within 0.3 s.

    bench/make_corpus.py /work/bench-data --corpus all
    bench/python.py --data /work/bench-data --build build-release [--rounds 5]
"""

import argparse
import hashlib
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loop  # noqa: E402  (measured(), Result)
import run as bench  # noqa: E402  (load_manifest())

PYTHON = "/usr/bin/python3"
MiB = 1 << 20
BIG_BLOCKS = 256
BIG_NAME = "data\\big.bin"

READ_ALL = """
import sys, kdat
with kdat.open(sys.argv[1]) as a:
    total = 0
    for e in a:
        total += len(a.read(e))
print(total)
"""

READ_ALL_CHECKED = """
import hashlib, sys, kdat
with kdat.open(sys.argv[1]) as a:
    for e in a:
        data = a.read(e)
        print(e.name.replace("\\\\", "/"), len(data), hashlib.sha256(data).hexdigest(), sep="\\t")
"""

ZIP_READ_ALL = """
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    total = 0
    for i in z.infolist():
        total += len(z.read(i))
print(total)
"""

STREAM_WITH = """
import hashlib, sys, {module}
digest = hashlib.sha256() if sys.argv[3:] == ["check"] else None
with {opener}(sys.argv[1]) as a, a.open(sys.argv[2]) as f:
    total = 0
    while True:
        chunk = f.read(1 << 20)
        if not chunk:
            break
        total += len(chunk)
        if digest:
            digest.update(chunk)
print(total, digest.hexdigest() if digest else "")
"""
STREAM = STREAM_WITH.format(module="kdat", opener="kdat.open")
ZIP_STREAM = STREAM_WITH.format(module="zipfile", opener="zipfile.ZipFile")

BARE = """
import kdat
print(kdat.__name__)
"""

# The same script for the module and for zipfile, so that both do alike.
NAMELIST_WITH = """
import sys, time
start = time.perf_counter()
import {module}
with {opener}(sys.argv[1]) as a:
    names = a.namelist()
    seconds = time.perf_counter() - start
print(seconds, len(names))
if len(sys.argv) > 2:
    with open(sys.argv[2], "w") as out:
        out.write("\\n".join(names))
"""
NAMELIST = NAMELIST_WITH.format(module="kdat", opener="kdat.open")
ZIP_NAMELIST = NAMELIST_WITH.format(module="zipfile", opener="zipfile.ZipFile")


class Setting:
    """The paths every row shares."""

    def __init__(self, args):
        self.build = os.path.abspath(args.build)
        self.kdat = os.path.join(self.build, "kdat")
        self.library = os.path.join(self.build, "libkdat.so.0")
        self.module = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python")
        self.large = os.path.join(args.data, "large")
        self.small = os.path.join(args.data, "many-small")
        self.folder = os.path.join(args.data, "python")
        self.big_dat = os.path.join(self.folder, "big.dat")
        self.big_zip = os.path.join(self.folder, "big.zip")
        self.scripts = tempfile.mkdtemp(prefix="kdat-bench-python-")
        self.environment = dict(os.environ, PYTHONPATH=self.module, KDAT_LIBRARY=self.library)

    def script(self, name, text):
        path = os.path.join(self.scripts, name + ".py")
        with open(path, "w") as out:
            out.write(text)
        return path

    def python(self, name, text, *arguments):
        return [PYTHON, self.script(name, text), *arguments]


def measured(setting, command):
    """The command timed with its peak, and its standard output: kdat's goes
    to /dev/null, as `kdat cat > /dev/null` writes it, and none is kept."""
    os.sync()
    output = subprocess.DEVNULL if command[0] == setting.kdat else subprocess.PIPE
    start = time.perf_counter()
    done = subprocess.run(bench.MEASURED + command, stdin=subprocess.DEVNULL, stdout=output,
                          stderr=subprocess.PIPE, env=setting.environment)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        said = done.stderr.decode(errors="replace").strip().splitlines()[-3:]
        return loop.Result(failure=f"exit status {done.returncode}: {' / '.join(said)}"), ""
    with open(bench.PEAK_FILE) as peak:
        return loop.Result(seconds, int(peak.read().split()[-1]) / 1024), (done.stdout or b"").decode()


# ---------------------------------------------------------------- the data

def big_block(rng, number):
    """4 MiB of generated text that starts with its number."""
    words = [("".join(rng.choice("etaoinshrdlucmfwypvbgkqjxz") for _ in range(rng.randint(2, 9))))
             for _ in range(4000)]
    text = [f"block {number}\n"]
    length = len(text[0])
    while length < 4 * MiB:
        line = " ".join(rng.choice(words) for _ in range(12)) + f" {rng.randint(0, 99999)}\n"
        text.append(line)
        length += len(line)
    return "".join(text).encode()[:4 * MiB]


def make_big(setting):
    """DATA/python/big.dat and big.zip, each one entry of 1 GiB, made once."""
    description = os.path.join(setting.folder, "big.json")
    if os.path.exists(description):
        with open(description) as kept:
            return json.load(kept)
    print("making the 1 GiB entry (once) ...", flush=True)
    os.makedirs(setting.folder, exist_ok=True)
    tree = os.path.join(setting.folder, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(os.path.join(tree, "data"))
    source = os.path.join(tree, "data", "big.bin")
    rng = random.Random(3601)
    digest = hashlib.sha256()
    base = big_block(rng, 0)
    with open(source, "wb") as out:
        for number in range(BIG_BLOCKS):
            # Each block differs from the one before at its start and at a few
            # places inside, so no two are alike, cheaply.
            block = bytearray(base)
            marker = f"block {number:08d}\n".encode()
            block[:len(marker)] = marker
            for _ in range(64):
                at = rng.randrange(len(marker), len(block) - 8)
                block[at:at + 8] = f"{rng.randrange(10**8):08d}".encode()
            digest.update(block)
            out.write(block)
    subprocess.run([setting.kdat, "create", setting.big_dat, "-C", tree, "data"], check=True,
                   stdout=subprocess.DEVNULL)
    with zipfile.ZipFile(setting.big_zip, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.write(source, "data/big.bin")
    shutil.rmtree(tree)
    made = {"size": BIG_BLOCKS * 4 * MiB, "sha256": digest.hexdigest()}
    with open(description, "w") as kept:
        json.dump(made, kept)
    return made


# ---------------------------------------------------------------- the checks

def check_read_all(setting):
    """None when every entry read in Python matches the manifest, else the problem."""
    manifest = bench.load_manifest(setting.large)
    result, output = measured(setting, setting.python("read_all_checked", READ_ALL_CHECKED,
                                                      os.path.join(setting.large, "large.dat")))
    if result.failure:
        return result.failure
    found = {}
    for line in output.splitlines():
        name, size, digest = line.split("\t")
        found[name] = (int(size), digest)
    return None if found == manifest else "the bytes read differ from the manifest"


def check_stream(setting, big):
    result, output = measured(setting, setting.python("stream", STREAM, setting.big_dat, BIG_NAME, "check"))
    if result.failure:
        return result.failure
    size, digest = output.split()
    return None if (int(size), digest) == (big["size"], big["sha256"]) else "the streamed bytes differ"


def check_namelist(setting):
    names_file = os.path.join(setting.scripts, "names.txt")
    result, _ = measured(setting, setting.python("namelist", NAMELIST,
                                                 os.path.join(setting.small, "many-small.dat"), names_file))
    if result.failure:
        return result.failure
    with open(names_file) as got:
        names = {name.replace("\\", "/") for name in got.read().split("\n")}
    return None if names == set(bench.load_manifest(setting.small)) else "namelist() differs from the manifest"


# ---------------------------------------------------------------- the rows

def rows(setting):
    large_dat = os.path.join(setting.large, "large.dat")
    small_dat = os.path.join(setting.small, "many-small.dat")
    return {
        "python read all": setting.python("read_all", READ_ALL, large_dat),
        "kdat test -j 1": [setting.kdat, "test", "-j", "1", large_dat],
        "zipfile read all": setting.python("zip_read_all", ZIP_READ_ALL, os.path.join(setting.large, "large.zip")),
        "python stream": setting.python("stream", STREAM, setting.big_dat, BIG_NAME, "fast"),
        "kdat cat": [setting.kdat, "cat", setting.big_dat, BIG_NAME],
        "zipfile stream": setting.python("zip_stream", ZIP_STREAM, setting.big_zip, "data/big.bin"),
        "python bare": setting.python("bare", BARE),
        "python namelist": setting.python("namelist", NAMELIST, small_dat),
        "zipfile namelist": setting.python("zip_namelist", ZIP_NAMELIST, os.path.join(setting.small, "many-small.zip")),
    }


def inner_seconds(label, output):
    """For the namelist rows, the time the process measured itself."""
    return float(output.split()[0]) if "namelist" in label else None


def run_rounds(setting, rounds):
    commands = rows(setting)
    labels = list(commands)
    runs = {label: [] for label in labels}
    inner = {label: [] for label in labels}
    failed = {}
    for number in range(rounds):
        order = labels[number % len(labels):] + labels[:number % len(labels)]
        for label in order:
            if label in failed:
                continue
            result, output = measured(setting, commands[label])
            if result.failure:
                failed[label] = result.failure
                continue
            runs[label].append(result)
            if (seconds := inner_seconds(label, output)) is not None:
                inner[label].append(seconds)
        print(f"round {number + 1} of {rounds} done", flush=True)
    return runs, inner, failed


# ---------------------------------------------------------------- the summary

def median(values):
    return statistics.median(values) if values else None


def print_table(runs, inner, failed):
    print(f"\n{'row':20} {'median s':>9} {'min-max s':>15} {'peak MiB':>9} {'in-process s':>13}")
    for label, results in runs.items():
        if label in failed:
            print(f"{label:20} failed: {failed[label]}")
            continue
        times = [r.seconds for r in results]
        peak = max(r.peak_mib for r in results)
        own = f"{median(inner[label]):.3f}" if inner[label] else ""
        print(f"{label:20} {median(times):9.3f} {min(times):7.3f}-{max(times):<7.3f} {peak:9.1f} {own:>13}")


def print_targets(runs, inner, failed, problems):
    def seconds(label):
        return median([r.seconds for r in runs[label]]) if label not in failed and runs[label] else None

    print("\ntargets:")
    read_all, test = seconds("python read all"), seconds("kdat test -j 1")
    if read_all and test:
        ratio = read_all / test
        print(f"  read every entry: {ratio:.2f}x kdat test -j 1 (at most 1.3x): {'met' if ratio <= 1.3 else 'MISSED'}")
    stream, cat = seconds("python stream"), seconds("kdat cat")
    if stream and cat:
        speed = cat / stream
        print(f"  stream 1 GiB: {speed:.2f}x kdat cat's speed (at least 0.8x): {'met' if speed >= 0.8 else 'MISSED'}")
    if "python stream" not in failed and "python bare" not in failed and runs["python bare"]:
        above = max(r.peak_mib for r in runs["python stream"]) - max(r.peak_mib for r in runs["python bare"])
        print(f"  stream's peak above the bare interpreter: {above:.1f} MiB (at most 32): "
              f"{'met' if above <= 32 else 'MISSED'}")
    if inner["python namelist"]:
        own = median(inner["python namelist"])
        print(f"  open + namelist of 100,000 entries: {own:.3f} s (at most 0.3 s): {'met' if own <= 0.3 else 'MISSED'}")
    for label, problem in problems.items():
        print(f"  check of {label}: {problem or 'passed'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True, help="where bench/make_corpus.py wrote the corpora")
    parser.add_argument("--build", required=True, help="a build of kdat and libkdat (build-release)")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    setting = Setting(args)
    try:
        big = make_big(setting)
        problems = {"read all": check_read_all(setting), "stream": check_stream(setting, big),
                    "namelist": check_namelist(setting)}
        runs, inner, failed = run_rounds(setting, args.rounds)
        if problems["read all"]:
            failed["python read all"] = problems["read all"]
        if problems["stream"]:
            failed["python stream"] = problems["stream"]
        if problems["namelist"]:
            failed["python namelist"] = problems["namelist"]
        print_table(runs, inner, failed)
        print_targets(runs, inner, failed, problems)
    finally:
        shutil.rmtree(setting.scripts, ignore_errors=True)


if __name__ == "__main__":
    main()
