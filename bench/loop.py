#!/usr/bin/env python3
"""Times a modder's loop: pack a tree, change one file, update the archive, compare it with the tree.

The tree is the large corpus's files, extracted once into DATA/loop/tree (kept
for later runs). Once per run, outside the timing, it is packed by `kdat
create` and by `zip -r -q -6` into the base archives of the updates. Each round
then runs every row once, in an order that turns from round to round:

  kdat create        `kdat create -q --no-progress -f OUT.dat -C TREE .` (on every core, as by default)
  kdat create -j 1   the same on one thread
  zip -r             `zip -r -q -6 OUT.zip .` run in the tree
  kdat update        `kdat update -q --no-progress UPDATED.dat -C TREE .`, its stat cache warm
  kdat update -c     the same with --checksum: every file read, as before the stat cache
  zip -r -u          `zip -r -u -q COPY.zip .` run in the tree (zip compares every file's time)
  kdat diff          `kdat diff -q DATA/large/large.dat TREE`, exit status 0 expected, its cache warm
  kdat diff -c       the same with --checksum
  kdat extract       `kdat extract -q --no-progress -C EMPTY DATA/large/large.dat`

Each output is removed before its run. kdat's stat cache is kept in
DATA/loop/cache (XDG_CACHE_HOME), emptied at the start and the end. The DAT
updates work on one archive, UPDATED.dat, kept from round to round: before
each, outside the timing, it is brought back to the unchanged tree and the
cache warmed (`kdat update`, then `kdat diff`); the zip update on a fresh copy
of its base archive. Then one mid-sized text file of the tree gets one
more line (and a later time, for zip); the file gets its bytes and time back
after the run; the base archives are removed at the end. `kdat diff` runs
once before the rounds, outside the timing, to warm its cache. Every result is
checked outside the timing: the updated DAT with `kdat diff` against the
changed tree, the updated zip's copy of the file with `unzip -p`, the created
DATs in the first round with `kdat diff`, every extracted tree against the
manifest. A command that fails, or whose result is
wrong, is shown as failed, never with its figures, and not run again. A
build without `kdat update` shows that row as not built.

The summary gives each row's median and min-max time and peak memory (GNU
time's %M), and the targets, each as the median of the per-round ratios:
kdat create at most 0.55x zip -r's time; kdat update at most 0.10x kdat
create's and at most 1x zip -r -u's; kdat update -c at most 3x zip -r -u's;
kdat diff at most 0.5x zip -r -u's; kdat diff -c at most kdat extract's; and
every kdat row's peak at most 64 MiB + 16 MiB + 1 KiB per file.

    bench/make_corpus.py /work/bench-data --corpus large
    bench/loop.py --data /work/bench-data --build build-release
    bench/loop.py --data /tmp/small --build build-release --rounds 1
"""

import json
import os
import shutil
import statistics
import subprocess
import time

import run as bench

MiB = 1 << 20
KiB = 1 << 10
CREATE_OVER_ZIP = 0.55
UPDATE_OVER_CREATE = 0.10
UPDATE_OVER_ZIP_UPDATE = 1.0
UPDATE_READING_OVER_ZIP_UPDATE = 3.0
DIFF_OVER_ZIP_UPDATE = 0.5
DIFF_READING_OVER_EXTRACT = 1.0
# kdat's own buffers and its read-ahead, and then its list of files: their names and paths.
MEMORY_FIXED_MIB = bench.READ_AHEAD_MIB + 16
MEMORY_PER_FILE_KIB = 1
ADDED_LINE = b"-- one more line, as a modder would add it\n"
# zip keeps times to 2 s: an edit within that of the extraction would look unchanged.
ZIP_TIME_STEP_S = 4


class Result:
    def __init__(self, seconds=None, peak_mib=None, failure=None):
        self.seconds = seconds
        self.peak_mib = peak_mib
        self.failure = failure


def measured(command, cwd=None, stdout=subprocess.DEVNULL, succeeds=(0,)):
    """Runs the command through GNU time; an exit status not in `succeeds` is a failure."""
    os.sync()  # the previous run's writes must not be flushed during this one
    start = time.perf_counter()
    done = subprocess.run(bench.MEASURED + command, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=stdout, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode not in succeeds:
        said = done.stderr.decode(errors="replace").strip().splitlines()[-3:]
        return Result(failure=f"exit status {done.returncode}: {' / '.join(said)}")
    with open(bench.PEAK_FILE) as peak:
        return Result(seconds, int(peak.read().split()[-1]) / 1024)


def unchecked(problem, result):
    """The result, or a failure when the check outside the timing found a problem."""
    return result if result.failure or not problem else Result(failure=problem)


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.exists(path):
        os.remove(path)


# ---------------------------------------------------------------- the setting

class Loop:
    """The paths and commands every row shares."""

    def __init__(self, args, corpus):
        self.kdat = os.path.join(args.build, "kdat")
        self.source_dat = os.path.join(args.data, "large", "large.dat")
        self.manifest = bench.load_manifest(os.path.join(args.data, "large"))
        self.files = len(self.manifest)
        self.corpus = corpus
        self.tree = os.path.join(args.data, "loop", "tree")
        self.work = os.path.join(args.data, "loop", "runs")
        self.base_dat = os.path.join(self.work, "base.dat")
        self.base_zip = os.path.join(self.work, "base.zip")
        self.updated_dat = os.path.join(self.work, "updated.dat")
        self.cache = os.path.join(args.data, "loop", "cache")
        self.edited = mid_sized_text(self.manifest)

    def out(self, name):
        return os.path.join(self.work, name)

    def create(self, archive, *options):
        return [self.kdat, "create", "-q", "--no-progress", *options, "-f", archive, "-C", self.tree, "."]

    def same_as_tree(self, archive):
        """Why `kdat diff` does not find ARCHIVE the same as the tree, or None."""
        done = subprocess.run([self.kdat, "diff", "-q", archive, self.tree], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if done.returncode == 0:
            return None
        said = done.stderr.decode(errors="replace").strip().splitlines()[-1:]
        return f"kdat diff {os.path.basename(archive)} TREE: exit status {done.returncode} {' '.join(said)}".strip()


def mid_sized_text(manifest):
    """The .txt file of median size: a file a modder edits, neither tiny nor the largest."""
    texts = sorted((size, path) for path, (size, _) in manifest.items() if path.endswith(".txt"))
    if not texts:
        raise RuntimeError("the corpus holds no .txt file to change")
    return texts[len(texts) // 2][1]


def ensure_tree(loop):
    if os.path.isdir(loop.tree):
        return False
    subprocess.run([loop.kdat, "extract", "-q", "--no-progress", "-C", loop.tree, loop.source_dat], check=True)
    return True


def make_bases(loop):
    """The archives each update starts from, packed once per run from the unchanged tree."""
    os.makedirs(loop.work, exist_ok=True)
    subprocess.run(loop.create(loop.base_dat), check=True)
    problem = loop.same_as_tree(loop.base_dat)
    if problem:
        raise RuntimeError(problem)
    remove(loop.base_zip)
    subprocess.run(["zip", "-r", "-q", "-6", loop.base_zip, "."], cwd=loop.tree, check=True)
    shutil.copyfile(loop.base_dat, loop.updated_dat)
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    subprocess.run([loop.kdat, "diff", "-q", loop.source_dat, loop.tree], **quiet)


def settle_updated(loop):
    """UPDATED.dat brought back to the unchanged tree, and its stat cache warm: outside the timing."""
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    subprocess.run([loop.kdat, "update", "-q", "--no-progress", loop.updated_dat, "-C", loop.tree, "."], **quiet)
    subprocess.run([loop.kdat, "diff", "-q", loop.updated_dat, loop.tree], **quiet)


def update_is_built(loop):
    """False when this build's kdat knows no update command (its usage error says so)."""
    done = subprocess.run([loop.kdat, "update"], stdin=subprocess.DEVNULL, capture_output=True, text=True)
    return not (done.returncode == 2 and "unknown command" in done.stderr)


class EditedFile:
    """One file of the tree with a line more, while the block runs; then its bytes and time back."""

    def __init__(self, loop):
        self.path = os.path.join(loop.tree, loop.edited)

    def __enter__(self):
        with open(self.path, "rb") as data:
            self.original = data.read()
        self.times = os.stat(self.path)
        self.changed = self.original + ADDED_LINE
        with open(self.path, "wb") as data:
            data.write(self.changed)
        later = max(time.time(), self.times.st_mtime + ZIP_TIME_STEP_S)
        os.utime(self.path, (later, later))
        return self

    def __exit__(self, *_):
        with open(self.path, "wb") as data:
            data.write(self.original)
        os.utime(self.path, ns=(self.times.st_atime_ns, self.times.st_mtime_ns))


# ---------------------------------------------------------------- the rows

def run_create(loop, options, first_round):
    output = loop.out("created.dat")
    remove(output)
    result = measured(loop.create(output, *options))
    if not result.failure and first_round:
        result = unchecked(loop.same_as_tree(output), result)
    remove(output)
    return result


def run_zip(loop, first_round):
    output = loop.out("created.zip")
    remove(output)
    result = measured(["zip", "-r", "-q", "-6", output, "."], cwd=loop.tree)
    remove(output)
    return result


def run_update(loop, options, first_round):
    settle_updated(loop)
    with EditedFile(loop):
        result = measured([loop.kdat, "update", "-q", "--no-progress", *options, loop.updated_dat,
                           "-C", loop.tree, "."])
        if not result.failure:
            result = unchecked(loop.same_as_tree(loop.updated_dat), result)
    return result


def run_zip_update(loop, first_round):
    copy = loop.out("updated.zip")
    shutil.copyfile(loop.base_zip, copy)
    with EditedFile(loop) as edited:
        result = measured(["zip", "-r", "-u", "-q", copy, "."], cwd=loop.tree)
        if not result.failure:
            member = subprocess.run(["unzip", "-p", copy, loop.edited], capture_output=True).stdout
            if member != edited.changed:
                result = Result(failure=f"{loop.edited} in the updated zip is not the changed file")
    remove(copy)
    return result


def run_diff(loop, options, first_round):
    return measured([loop.kdat, "diff", "-q", *options, loop.source_dat, loop.tree])


def run_extract(loop, first_round):
    folder = loop.out("extracted")
    remove(folder)
    os.makedirs(folder)
    result = measured([loop.kdat, "extract", "-q", "--no-progress", "-C", folder, loop.source_dat])
    if not result.failure:
        try:
            bench.verify(folder, loop.manifest, set())
        except RuntimeError as problem:
            result = Result(failure=str(problem))
    remove(folder)
    return result


ROWS = {
    "kdat create": lambda loop, first: run_create(loop, [], first),
    "kdat create -j 1": lambda loop, first: run_create(loop, ["-j", "1"], first),
    "zip -r": run_zip,
    "kdat update": lambda loop, first: run_update(loop, [], first),
    "kdat update -c": lambda loop, first: run_update(loop, ["--checksum"], first),
    "zip -r -u": run_zip_update,
    "kdat diff": lambda loop, first: run_diff(loop, [], first),
    "kdat diff -c": lambda loop, first: run_diff(loop, ["--checksum"], first),
    "kdat extract": run_extract,
}


# ---------------------------------------------------------------- the summary

class Runs(dict):
    """Each row's results, round by round, and the rows this build cannot run."""

    def __init__(self, labels, skipped):
        super().__init__({label: [] for label in labels})
        self.skipped = skipped


def succeeded(runs):
    return bool(runs) and not any(r.failure for r in runs)


def round_cell(label, runs, skipped):
    if label in skipped:
        return f"{label} not built"
    if not runs:
        return f"{label} -"
    return f"{label} failed" if runs[-1].failure else f"{label} {runs[-1].seconds:.3f}s"


def per_round_ratio(runs, label, other):
    """The median of the per-round time ratios, or why there is none."""
    if label in runs.skipped or other in runs.skipped:
        return None, "not built"
    if not succeeded(runs[label]) or not succeeded(runs[other]):
        return None, "failed"
    return statistics.median(a.seconds / b.seconds for a, b in zip(runs[label], runs[other])), None


def print_target(runs, label, other, most):
    ratio, why = per_round_ratio(runs, label, other)
    if ratio is None:
        print(f"   target: {label} at most {most:.2f}x {other}'s time: {why}, NOT met")
        return
    print(f"   target: {label} at most {most:.2f}x {other}'s time: {ratio:.3f}, {'met' if ratio <= most else 'NOT met'}")


def print_rows(runs, heading, width):
    """Each row's median, min-max and peak (for rows that measure one), then each failed row's first failure."""
    print(f"   {heading:<{width}}{'median s':>10}{'min-max s':>18}{'peak MiB':>10}")
    for label, row_runs in runs.items():
        if label in runs.skipped:
            print(f"   {label:<{width}}{'not built':>10}")
            continue
        if not succeeded(row_runs):
            print(f"   {label:<{width}}{'failed':>10}")
            continue
        times = [r.seconds for r in row_runs]
        peaks = [r.peak_mib for r in row_runs if r.peak_mib is not None]
        print(f"   {label:<{width}}{statistics.median(times):>10.3f}{min(times):>9.3f}-{max(times):<8.3f}"
              + (f"{max(peaks):>10.1f}" if peaks else ""))
    for label, row_runs in runs.items():
        failure = next((r.failure for r in row_runs if r.failure), None)
        if failure:
            print(f"   failed: {label}: {failure}")


def print_summary(loop, runs):
    print_rows(runs, "command", 18)
    print_target(runs, "kdat create", "zip -r", CREATE_OVER_ZIP)
    print_target(runs, "kdat update", "kdat create", UPDATE_OVER_CREATE)
    print_target(runs, "kdat update", "zip -r -u", UPDATE_OVER_ZIP_UPDATE)
    print_target(runs, "kdat update -c", "zip -r -u", UPDATE_READING_OVER_ZIP_UPDATE)
    print_target(runs, "kdat diff", "zip -r -u", DIFF_OVER_ZIP_UPDATE)
    print_target(runs, "kdat diff -c", "kdat extract", DIFF_READING_OVER_EXTRACT)
    bound = MEMORY_FIXED_MIB + loop.files * MEMORY_PER_FILE_KIB * KiB / MiB
    print(f"   target for each kdat row: peak at most {MEMORY_FIXED_MIB} MiB + {MEMORY_PER_FILE_KIB} KiB "
          f"x {loop.files} files = {bound:.1f} MiB")
    for label, row_runs in runs.items():
        if not label.startswith("kdat "):
            continue
        if label in runs.skipped:
            print(f"   memory: {label}: not built, NOT met")
        elif not succeeded(row_runs):
            print(f"   memory: {label}: failed, NOT met")
        else:
            peak = max(r.peak_mib for r in row_runs)
            print(f"   memory: {label} peak {peak:.1f} MiB: {'met' if peak <= bound else 'NOT met'}")


# ---------------------------------------------------------------- the run

def bench_loop(args, loop):
    if ensure_tree(loop):
        print(f"   extracted the tree into {loop.tree}")
    bench.warm_cache([loop.source_dat] + [os.path.join(loop.tree, path) for path in loop.manifest])
    remove(loop.cache)
    os.environ["XDG_CACHE_HOME"] = loop.cache
    make_bases(loop)
    skipped = set() if update_is_built(loop) else {"kdat update", "kdat update -c"}
    print(f"   {loop.files} files, {loop.corpus['extracted_bytes'] / MiB:.1f} MiB in {loop.tree}; "
          f"the file changed: {loop.edited} ({loop.manifest[loop.edited][0]} bytes)")
    if skipped:
        print("   kdat update: not built in this build (kdat says: unknown command)")
    labels = list(ROWS)
    runs = Runs(labels, skipped)
    for n in range(args.rounds):
        turn = n % len(labels)
        for label in labels[turn:] + labels[:turn]:
            if label in skipped or any(r.failure for r in runs[label]):
                continue  # once failed, its figures mean nothing
            runs[label].append(ROWS[label](loop, n == 0))
        print(f"   round {n + 1}: " + "  ".join(round_cell(label, runs[label], skipped) for label in labels),
              flush=True)
    print_summary(loop, runs)
    remove(loop.base_dat)
    remove(loop.base_zip)
    remove(loop.updated_dat)
    remove(loop.cache)


def main():
    args = bench.kdat_run_arguments(__doc__, 5)
    with open(os.path.join(args.data, "large", "corpus.json")) as summary:
        corpus = json.load(summary)
    try:
        bench_loop(args, Loop(args, corpus))
    finally:
        if os.path.exists(bench.PEAK_FILE):
            os.remove(bench.PEAK_FILE)


if __name__ == "__main__":
    main()
