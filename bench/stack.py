#!/usr/bin/env python3
"""Times a stack of layers: the large corpus's archive with two mods on top, mounted, listed, read, compared.

Needs root or a user allowed to mount FUSE file systems, fusermount3, and
/dev/fuse. Once, into DATA/stack/, it makes the stack from the large corpus:
base.dat (a hard link to DATA/large/large.dat), mod1.dat and mod2.dat made by
`kdat create` from generated trees (kept beside them), each replacing a tenth
of the base's names with other bytes of the same size, a quarter of those
names replaced by both mods, and adding 300 names, 50 of them added by both;
then `merged/`, the three extracted in load order into one folder, the game's
view when the later layer wins. A fixed seed makes the same bytes every time.
Each round then runs every row once, in an order that turns from round to
round; every row that mounts mounts afresh and unmounts after:

  mount ready         `kdat mount -f base.dat mod1.dat mod2.dat MP` from the
                      start of the process until MP is mounted, and the
                      server's peak memory (VmHWM) then; beside it the same for
                      base.dat alone, today's one-archive mount.
  find / du -sb       `find MP -type f | wc -l` and `du -sb MP` over the mounted
                      stack, beside the same over merged/, both warm (each run
                      once, outside the timing, before it is timed).
  cat every file      every file read through a fresh mount of the stack (find
                      | xargs cat), beside `kdat extract --stack` of the three
                      into an empty folder; the mount's peak memory after.
  conflicts           `kdat conflicts base.dat mod1.dat mod2.dat` (exit status 1:
                      names are held with different bytes) beside `kdat diff
                      base.dat mod2.dat` (exit status 1 too).
  update lag          with the stack mounted over a fresh copy of mod2.dat,
                      `kdat update COPY -C TREE FILE` gives one file of mod2 new
                      bytes; from the moment update returns, the file is read
                      through the mount, a fresh open each time, until the new
                      bytes appear, for at most 5 s.

Every result is checked outside the timing: the find count, the files read
through the mount and the extracted stack against merged/'s manifest, the
names conflicts tells and their winners against those the generator made, the
bytes the mount served before the update and what update wrote. A command that
fails, or whose result is wrong, is shown as failed, never with its figures,
and not run again. A build whose kdat cannot yet run `conflicts`, `extract
--stack` or a mount of several layers, tried first on a stack of two archives
of one file each, shows those rows as not built, with what kdat said; the
update lag then mounts the copy of mod2.dat alone.

The summary gives each row's median and min-max time and peak memory, and the
targets, the ratios as medians of the per-round ratios: the stack's mount ready
within 0.5 s; find and du -sb over it at most 2x their time over merged/;
cat of every file at most 1.5x extract --stack; conflicts at most diff's time;
the update lag within 1 s; the mount's peak, when ready and after reading
everything, at most the layers' directories (144 bytes an entry) plus the
one-archive mount's bound (the base's directory + 32 MiB), and after reading
that bound with the entry cache and read-ahead the manual allows (256 + 64 MiB)
on top: a mount that has read keeps them, one archive or many.

    bench/make_corpus.py /work/bench-data --corpus large
    bench/stack.py --data /work/bench-data --build build-release [--rounds 3]
"""

import hashlib
import json
import os
import random
import shlex
import shutil
import statistics
import subprocess
import sys
import time

import loop
import make_corpus as corpus_maker
import mount
import run as bench

MiB = 1 << 20
SEED = 3535
# Written into stack.json: a stack made by another generator is made again.
GENERATOR = 1
# Of the names a mod replaces, the share the other mod replaces too.
SHARED_SHARE = 0.25
ADDED_PER_MOD = 300
ADDED_BY_BOTH = 50
# Names only the mods have: some in the base's folders, some in folders of their own.
NEW_FOLDERS = ["addons", "addons/textures"]
ADDED_KINDS = [kind for kind in corpus_maker.LARGE_KINDS if kind[2][1] <= 1 * MiB]
READY_MOST_S = 0.5
CONFLICTS_OVER_DIFF = 1.0
LAG_MOST_S = 1.0
LAG_GIVE_UP_S = 5.0
LAG_POLL_S = 0.005
# What a mount that has read holds beyond its bound when ready, as the manual
# tells it: the inflated entries kept for reading again (--cache-size's
# default) and the files read ahead.
MOUNT_CACHE_MIB = 256
MOUNT_READ_AHEAD_MIB = 64

MOUNT_ROWS = ["mount ready", "find | wc -l (mount)", "du -sb (mount)", "cat every file (mount)"]
NEEDS = {"mount": MOUNT_ROWS, "extract --stack": ["kdat extract --stack"], "conflicts": ["kdat conflicts"]}


# ---------------------------------------------------------------- the stack

class Stack:
    """The stack's paths, and what the generator made."""

    def __init__(self, args):
        self.kdat = os.path.join(args.build, "kdat")
        self.folder = os.path.join(args.data, "stack")
        self.large = os.path.join(args.data, "large")
        self.layer_names = ["base.dat", "mod1.dat", "mod2.dat"]
        self.layers = [self.path(name) for name in self.layer_names]
        self.base, self.mod2 = self.layers[0], self.layers[2]
        self.merged = self.path("merged")
        self.work = self.path("runs")
        self.point = self.path("point")

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def out(self, name):
        return os.path.join(self.work, name)

    def load(self):
        with open(self.path("stack.json")) as summary:
            self.summary = json.load(summary)
        self.manifest = bench.load_manifest(self.folder)
        self.base_manifest = bench.load_manifest(self.large)
        with open(self.path("clashes.tsv")) as lines:
            self.clashes = dict(line.rstrip("\n").split("\t") for line in lines)
        self.changed = self.summary["changed"]


def plan_mods(manifest):
    """Each mod's names: those of the base it replaces, then those it adds."""
    rng = random.Random(SEED)
    names = sorted(manifest)
    tenth = len(names) // 10
    shared = int(tenth * SHARED_SHARE)
    drawn = rng.sample(names, 2 * tenth - shared)
    folders = sorted({name.rsplit("/", 1)[0] for name in names}) + NEW_FOLDERS
    both = added_names(rng, folders, "both", ADDED_BY_BOTH)
    return [(drawn[:tenth], added_names(rng, folders, "mod1_", ADDED_PER_MOD - ADDED_BY_BOTH) + both),
            (drawn[tenth - shared:], added_names(rng, folders, "mod2_", ADDED_PER_MOD - ADDED_BY_BOTH) + both)]


def added_names(rng, folders, tag, count):
    """(name, kind) of new files; the tag keeps them apart from the base's names and the other mod's."""
    added = []
    for n in range(count):
        kind = rng.choices(ADDED_KINDS, [k[1] for k in ADDED_KINDS])[0]
        added.append((f"{rng.choice(folders)}/{tag}{n:04d}.{kind[0]}", kind))
    return added


def write_file(tree, name, content):
    path = os.path.join(tree, *name.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(content)


def write_mod_trees(stack, base_manifest, plan):
    """The two mods' trees; returns the merged manifest and each clash's winning layer."""
    kinds = {kind[0]: kind for kind in corpus_maker.LARGE_KINDS}
    rng = random.Random(SEED + 1)
    generator = corpus_maker.Generator(SEED + 2)
    merged = dict(base_manifest)
    holders = {}
    for layer, (replaced, added) in enumerate(plan, start=1):
        tree = stack.path(f"mod{layer}-tree")
        files = [(name, kinds[name.rsplit(".", 1)[1]], base_manifest[name][0]) for name in replaced]
        files += [(name, kind, int(kind[2][0] * (kind[2][1] / kind[2][0]) ** rng.random())) for name, kind in added]
        for name, kind, size in files:
            content = generator.kind_bytes(kind, size)
            digest = hashlib.sha256(content).hexdigest()
            if name in merged and merged[name][1] == digest:
                raise RuntimeError(f"{name}: mod{layer} drew the bytes a layer below holds")
            write_file(tree, name, content)
            holders.setdefault(name, [0] if name in base_manifest else []).append(layer)
            merged[name] = (size, digest)
    clashes = {name: stack.layer_names[held[-1]] for name, held in holders.items() if len(held) > 1}
    return merged, clashes


def changed_file(clashes, manifest, base_manifest):
    """The file the update lag changes: of the base's .txt files that mod2 replaces, the one of median size."""
    texts = sorted((manifest[name][0], name) for name, winner in clashes.items()
                   if winner == "mod2.dat" and name.endswith(".txt") and name in base_manifest)
    return texts[len(texts) // 2][1]


def make_stack(stack):
    """Makes DATA/stack/ once; stack.json, written last, tells it is whole."""
    if os.path.exists(stack.path("stack.json")):
        with open(stack.path("stack.json")) as summary:
            if json.load(summary).get("generator") == GENERATOR:
                return False
    shutil.rmtree(stack.folder, ignore_errors=True)
    os.makedirs(stack.folder)
    os.link(os.path.join(stack.large, "large.dat"), stack.base)
    base_manifest = bench.load_manifest(stack.large)
    print("   writing the mods' trees ...", flush=True)
    plan = plan_mods(base_manifest)
    merged, clashes = write_mod_trees(stack, base_manifest, plan)
    for layer in (1, 2):
        subprocess.run([stack.kdat, "create", "-q", "--no-progress", "-f", stack.layers[layer],
                        "-C", stack.path(f"mod{layer}-tree"), "."], check=True)
    part = stack.merged + ".part"
    os.makedirs(part)
    subprocess.run([stack.kdat, "extract", "-q", "--no-progress", "-C", part, *stack.layers], check=True)
    bench.verify(part, merged, set())
    os.replace(part, stack.merged)
    with open(stack.path("manifest.tsv"), "w") as out:
        out.writelines(f"{name}\t{size}\t{digest}\n" for name, (size, digest) in sorted(merged.items()))
    with open(stack.path("clashes.tsv"), "w") as out:
        out.writelines(f"{name}\t{winner}\n" for name, winner in sorted(clashes.items()))
    entries = [len(base_manifest)] + [sum(len(files) for _, _, files in os.walk(stack.path(f"mod{layer}-tree")))
                                      for layer in (1, 2)]
    summary = {"generator": GENERATOR, "seed": SEED, "entries": entries, "files": len(merged),
               "clashes": len(clashes), "changed": changed_file(clashes, merged, base_manifest),
               # The lines `kdat diff base.dat mod2.dat` writes, by their mark.
               "diff": {"-": len(base_manifest) - len(plan[1][0]), "M": len(plan[1][0]), "+": len(plan[1][1])}}
    with open(stack.path("stack.json"), "w") as out:
        json.dump(summary, out, indent=2)
    return True


PROBE_NAME = "data/same.txt"
PROBE_BYTES = {"below": b"the lower layer's\n", "above": b"the upper layer's\n"}


def missing_commands(stack):
    """The new commands this build's kdat cannot run yet, each with what kdat said.

    Each is tried on a stack of two archives of one file each, both holding
    the same name with other bytes: a command that is not there, or that
    refuses a stack for now, or that gets it wrong, is not built."""
    probe = stack.out("probe")
    layers = []
    for layer, content in PROBE_BYTES.items():
        write_file(os.path.join(probe, layer), PROBE_NAME, content)
        layers.append(os.path.join(probe, layer + ".dat"))
        subprocess.run([stack.kdat, "create", "-q", "--no-progress", "-f", layers[-1], "-C",
                        os.path.join(probe, layer), "."], check=True, stdin=subprocess.DEVNULL)
    upper = PROBE_BYTES["above"]
    missing = {}
    why = probe_fault([stack.kdat, "conflicts", "-q", *layers], 1)
    if why:
        missing["conflicts"] = why
    extracted = os.path.join(probe, "extracted")
    os.makedirs(extracted)
    why = probe_fault([stack.kdat, "extract", "--stack", "-q", "--no-progress", "-C", extracted, *layers], 0)
    if why or probe_bytes(extracted) != upper:
        missing["extract --stack"] = why or f"it did not write the upper layer's {PROBE_NAME}"
    try:
        with mount.Mount(stack.kdat, layers, os.path.join(probe, "point")) as made:
            if probe_bytes(made.point) != upper:
                missing["mount"] = f"it did not serve the upper layer's {PROBE_NAME}"
    except RuntimeError as problem:
        missing["mount"] = without_usage(str(problem))
    loop.remove(probe)
    return missing


def probe_fault(command, status):
    """What kdat said when COMMAND did not end with STATUS, or None."""
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return "it did not end within 60 s"
    if done.returncode == status:
        return None
    return f"exit status {done.returncode}: {without_usage(done.stderr)}".strip()


def without_usage(said):
    """kdat's last line, less the usage a usage error ends with."""
    lines = said.strip().splitlines()
    return lines[-1].split("; usage: ")[0] if lines else ""


def probe_bytes(folder):
    try:
        with open(os.path.join(folder, *PROBE_NAME.split("/")), "rb") as data:
            return data.read()
    except OSError:
        return None


# ---------------------------------------------------------------- the checks

def unlike_manifest(folder, manifest):
    """Why the files below FOLDER are not those of the manifest, or None."""
    try:
        bench.verify(folder, manifest, set())
    except RuntimeError as problem:
        return str(problem)
    return None


def unlike_clashes(output_path, expected):
    """Why conflicts' text does not tell the generator's clashes and winners, or None.

    A line that tells a clash reads `NAME: WINNER over HIDDEN (differs), ...`."""
    told = {}
    with open(output_path, errors="replace") as output:
        for line in output:
            if " over " in line and ": " in line:
                name, rest = line.rstrip("\n").split(": ", 1)
                told[name.replace("\\", "/")] = rest
    if len(told) != len(expected):
        return f"conflicts told {len(told)} clashes, the generator made {len(expected)}"
    for name, winner in expected.items():
        rest = told.get(name)
        if rest is None:
            return f"conflicts did not tell {name}"
        if not rest.startswith(winner + " over ") or "(same)" in rest:
            return f"conflicts told {name}: {rest}; expected {winner} over the others, all differing"
    return None


def unlike_changes(output_path, expected):
    """Why diff's lines are not as many of each mark as the generator made, or None."""
    told = {mark: 0 for mark in expected}
    with open(output_path, errors="replace") as output:
        for line in output:
            mark = line.split(" ", 1)[0]
            told[mark] = told.get(mark, 0) + 1
    return None if told == expected else f"diff told {told}, expected {expected}"


def unlike_top(point, manifest):
    """Why the mount's top folder does not hold the manifest's top names, or None."""
    expected = {name.split("/", 1)[0] for name in manifest}
    found = set(os.listdir(point))
    return None if found == expected else f"the mount's top holds {len(found)} names, {len(expected)} expected"


# ---------------------------------------------------------------- the rows

def mounted(stack, layers, measure):
    """measure(mount)'s result in a fresh mount of the layers; a mount that fails is the row's failure."""
    try:
        with mount.Mount(stack.kdat, layers, stack.point) as made:
            return measure(made)
    except RuntimeError as problem:
        return loop.Result(failure=str(problem))


def run_ready(stack, wanted):
    def ready(manifest):
        def measure(made):
            peak = made.peak_mib()
            return loop.unchecked(unlike_top(stack.point, manifest), loop.Result(made.ready_seconds, peak))
        return measure
    results = {}
    if "mount ready" in wanted:
        results["mount ready"] = mounted(stack, stack.layers, ready(stack.manifest))
    if "mount ready, base.dat alone" in wanted:
        results["mount ready, base.dat alone"] = mounted(stack, [stack.base], ready(stack.base_manifest))
    return results


FIND_DU = {"find | wc -l": "find {} -type f | wc -l", "du -sb": "du -sb {}"}


def warm_then_timed(shell_line, files):
    """The line run once to warm the caches, its find count checked, then timed."""
    warm = subprocess.run(["sh", "-c", shell_line], stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if warm.returncode != 0:
        return loop.Result(failure=f"{shell_line}: exit status {warm.returncode}: {warm.stderr.strip()[-200:]}")
    if shell_line.startswith("find") and warm.stdout.strip() != str(files):
        return loop.Result(failure=f"{shell_line} counted {warm.stdout.strip()} files, {files} expected")
    result = loop.measured(["sh", "-c", shell_line])
    return loop.Result(result.seconds, failure=result.failure)  # sh's peak is no one's


def run_find_du(stack, wanted):
    results = {}
    files = len(stack.manifest)
    for command, line in FIND_DU.items():
        if f"{command} (merged tree)" in wanted:
            results[f"{command} (merged tree)"] = warm_then_timed(line.format(shlex.quote(stack.merged)), files)
    mount_labels = [f"{command} (mount)" for command in FIND_DU if f"{command} (mount)" in wanted]
    if not mount_labels:
        return results

    def measure(_):
        return {label: warm_then_timed(FIND_DU[label[:-len(" (mount)")]].format(shlex.quote(stack.point)), files)
                for label in mount_labels}
    timed = mounted(stack, stack.layers, measure)
    results.update(timed if isinstance(timed, dict) else {label: timed for label in mount_labels})
    return results


def run_read_all(stack, wanted):
    results = {}
    if "cat every file (mount)" in wanted:
        def measure(made):
            root = shlex.quote(stack.point)
            result = loop.measured(["sh", "-c", f"find {root} -type f -print0 | xargs -0 cat > /dev/null"])
            if result.failure:
                return result
            problem = unlike_manifest(stack.point, stack.manifest)
            return loop.unchecked(problem, loop.Result(result.seconds, made.peak_mib()))
        results["cat every file (mount)"] = mounted(stack, stack.layers, measure)
    if "kdat extract --stack" in wanted:
        folder = stack.out("extracted")
        loop.remove(folder)
        os.makedirs(folder)
        result = loop.measured([stack.kdat, "extract", "--stack", "-q", "--no-progress", "-C", folder,
                                *stack.layers])
        if not result.failure:
            result = loop.unchecked(unlike_manifest(folder, stack.manifest), result)
        loop.remove(folder)
        results["kdat extract --stack"] = result
    return results


def run_compare(stack, wanted):
    """conflicts and diff, run in the stack's folder so that they name the layers as a modder would."""
    results = {}
    output_path = stack.out("told.txt")
    if "kdat conflicts" in wanted:
        with open(output_path, "w") as output:
            result = loop.measured([stack.kdat, "conflicts", *stack.layer_names], cwd=stack.folder,
                                   stdout=output, succeeds=(1,))
        if not result.failure:
            result = loop.unchecked(unlike_clashes(output_path, stack.clashes), result)
        results["kdat conflicts"] = result
    if "kdat diff base.dat mod2.dat" in wanted:
        with open(output_path, "w") as output:
            result = loop.measured([stack.kdat, "diff", "base.dat", "mod2.dat"], cwd=stack.folder,
                                   stdout=output, succeeds=(1,))
        if not result.failure:
            result = loop.unchecked(unlike_changes(output_path, stack.summary["diff"]), result)
        results["kdat diff base.dat mod2.dat"] = result
    loop.remove(output_path)
    return results


def first_sight(member, new, since):
    """Seconds from `since` until a fresh open of MEMBER reads NEW, or None and what it read instead."""
    seen = "nothing"
    while True:
        try:
            with open(member, "rb") as data:
                seen = "the new bytes" if data.read() == new else "the old bytes"
        except OSError as problem:
            seen = f"an error ({problem.strerror})"
        waited = time.perf_counter() - since
        if seen == "the new bytes":
            return waited, None
        if waited > LAG_GIVE_UP_S:
            return None, f"the mount still gave {seen} {LAG_GIVE_UP_S:.0f} s after update returned"
        time.sleep(LAG_POLL_S)


def run_lag(stack, wanted, stack_mount_built):
    if "update lag" not in wanted:
        return {}
    folder = stack.out("lag")
    loop.remove(folder)
    copy = os.path.join(folder, "mod2.dat")
    os.makedirs(folder)
    shutil.copyfile(stack.mod2, copy)
    with open(os.path.join(stack.merged, *stack.changed.split("/")), "rb") as data:
        old = data.read()
    new = old + b"-- changed while mounted\n"
    write_file(os.path.join(folder, "tree"), stack.changed, new)
    layers = stack.layers[:2] + [copy] if stack_mount_built else [copy]

    def measure(_):
        member = os.path.join(stack.point, *stack.changed.split("/"))
        with open(member, "rb") as data:
            if data.read() != old:
                return loop.Result(failure=f"the mount gave other bytes than mod2's for {stack.changed}")
        update = subprocess.run([stack.kdat, "update", "-q", "--no-progress", copy, "-C",
                                 os.path.join(folder, "tree"), stack.changed],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        returned = time.perf_counter()
        if update.returncode != 0:
            return loop.Result(failure=f"kdat update: exit status {update.returncode}: "
                                       f"{update.stderr.decode(errors='replace').strip()[-200:]}")
        lag, problem = first_sight(member, new, returned)
        return loop.Result(lag, failure=problem)
    result = mounted(stack, layers, measure)
    written = subprocess.run([stack.kdat, "cat", copy, stack.changed], stdin=subprocess.DEVNULL,
                             capture_output=True).stdout
    if written != new:
        result = loop.Result(failure=f"kdat update did not write the new bytes of {stack.changed}")
    loop.remove(folder)
    return {"update lag": result}


# ---------------------------------------------------------------- the summary

def print_within(runs, label, most, unit="s"):
    """A target on a row's own median time."""
    if label in runs.skipped:
        print(f"   target: {label} within {most:.1f} {unit}: not built, NOT met")
    elif not loop.succeeded(runs[label]):
        print(f"   target: {label} within {most:.1f} {unit}: failed, NOT met")
    else:
        times = [r.seconds for r in runs[label]]
        median = statistics.median(times)
        print(f"   target: {label} within {most:.1f} {unit}: median {median:.3f}, most {max(times):.3f}, "
              f"{'met' if median <= most else 'NOT met'}")


def print_memory(runs, label, when, bound, reading=0):
    """A target on a mount's peak; READING, when given, the caches a mount that has read may hold on top."""
    if label in runs.skipped:
        print(f"   memory: the mount {when}: not built, NOT met")
    elif not loop.succeeded(runs[label]):
        print(f"   memory: the mount {when}: failed, NOT met")
    else:
        peak = max(r.peak_mib for r in runs[label])
        most = bound + reading
        caches = "" if not reading else \
            f" (the directories' bound {bound:.1f} + the entry cache and read-ahead, {MOUNT_CACHE_MIB} + {MOUNT_READ_AHEAD_MIB} MiB)"
        print(f"   memory: the mount {when}: peak {peak:.1f} MiB at most {most:.1f}{caches}: "
              f"{'met' if peak <= most else 'NOT met'}")


def print_summary(stack, runs):
    loop.print_rows(runs, "row", 30)
    print_within(runs, "mount ready", READY_MOST_S)
    for command in FIND_DU:
        loop.print_target(runs, f"{command} (mount)", f"{command} (merged tree)", mount.FIND_DU_OVER_TREE)
    loop.print_target(runs, "cat every file (mount)", "kdat extract --stack", mount.CAT_OVER_EXTRACT)
    loop.print_target(runs, "kdat conflicts", "kdat diff base.dat mod2.dat", CONFLICTS_OVER_DIFF)
    print_within(runs, "update lag", LAG_MOST_S)
    entries = stack.summary["entries"]
    directories = sum(entries) * corpus_maker.RECORD_BYTES / MiB
    one_archive = entries[0] * corpus_maker.RECORD_BYTES / MiB + mount.SERVER_SLACK_MIB
    bound = directories + one_archive
    print(f"   memory bound: the layers' directories {directories:.1f} MiB ({' + '.join(map(str, entries))} entries "
          f"x {corpus_maker.RECORD_BYTES} bytes) + the one-archive mount's bound {one_archive:.1f} MiB "
          f"(base directory + {mount.SERVER_SLACK_MIB}) = {bound:.1f} MiB")
    print_memory(runs, "mount ready", "when ready", bound)
    print_memory(runs, "cat every file (mount)", "after reading every file", bound,
                 MOUNT_CACHE_MIB + MOUNT_READ_AHEAD_MIB)
    print_memory(runs, "mount ready, base.dat alone", "of base.dat alone when ready", one_archive)


# ---------------------------------------------------------------- the run

def bench_stack(args, stack):
    if make_stack(stack):
        print(f"   made the stack in {stack.folder}")
    stack.load()
    missing = missing_commands(stack)
    skipped = {label for command in missing for label in NEEDS[command]}
    entries = stack.summary["entries"]
    print(f"   layers base.dat {entries[0]}, mod1.dat {entries[1]}, mod2.dat {entries[2]} entries; "
          f"{stack.summary['files']} files in the merged tree, {stack.summary['clashes']} names held twice or more; "
          f"the file the update changes: {stack.changed}")
    for command, why in missing.items():
        print(f"   kdat {command}: not built in this build ({why})")
    if "mount" in missing:
        print("   update lag: measured on a mount of the copy of mod2.dat alone, the stack's mount not being built")
    os.makedirs(stack.work, exist_ok=True)
    bench.warm_cache(stack.layers)
    tasks = [lambda wanted: run_ready(stack, wanted),
             lambda wanted: run_find_du(stack, wanted),
             lambda wanted: run_read_all(stack, wanted),
             lambda wanted: run_compare(stack, wanted),
             lambda wanted: run_lag(stack, wanted, "mount" not in missing)]
    labels = ["mount ready", "mount ready, base.dat alone", "find | wc -l (mount)", "find | wc -l (merged tree)",
              "du -sb (mount)", "du -sb (merged tree)", "cat every file (mount)", "kdat extract --stack",
              "kdat conflicts", "kdat diff base.dat mod2.dat", "update lag"]
    runs = loop.Runs(labels, skipped)
    for n in range(args.rounds):
        turn = n % len(tasks)
        for task in tasks[turn:] + tasks[:turn]:
            # Once failed, a row's figures mean nothing: it is not run again.
            wanted = {label for label in labels if label not in skipped and not any(r.failure for r in runs[label])}
            for label, result in task(wanted).items():
                runs[label].append(result)
        print(f"   round {n + 1}: " + "  ".join(loop.round_cell(label, runs[label], skipped) for label in labels),
              flush=True)
    print_summary(stack, runs)
    loop.remove(stack.work)


def main():
    args = bench.kdat_run_arguments(__doc__, 3)
    if not os.path.exists("/dev/fuse"):
        sys.exit("stack.py: /dev/fuse is missing: nothing can be mounted here")
    try:
        bench_stack(args, Stack(args))
    finally:
        if os.path.exists(bench.PEAK_FILE):
            os.remove(bench.PEAK_FILE)


if __name__ == "__main__":
    main()
