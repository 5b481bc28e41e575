#!/usr/bin/env python3
"""Peak memory and first-bytes time of kdat on entries of any size, beside unzip, bsdtar and 7z.

Writes once into DATA/large-entries/, and reuses them after: zeros.dat, one
entry of 4 GiB - 1 zero bytes deflated at zlib level 6 (a few MiB), and
stored.dat, one entry of 1 GiB of incompressible bytes stored raw, each with a
zip of the same member (zeros.zip, stored.zip). The many-small corpus of
bench/make_corpus.py (DATA/many-small, written when missing) shows what the
same commands take on 100,000 small entries.

Table 1 gives each command's peak resident memory (GNU time's %M, the most of
the rounds) and its median time on each archive: `kdat extract`, `kdat cat`
(of the largest entry) and `kdat test` on the DAT, `unzip`, `bsdtar` and `7z`
on the zip. The rows run in an order that turns from round to round, every
extraction into a fresh folder that is checked for its files' count and size
after each run and for their content after the first; each command that writes
the entry to its standard output runs once more, unmeasured, into a checker.
A command that fails is shown as failed, never with its figures. Every kdat row
is held to the target: peak at most the directory, the 64 MiB read ahead and
16 MiB.

Table 2 times `COMMAND | head -c 10` on the two large entries from its start
until both ends of the pipeline have exited: how soon the first bytes come
out, and how soon the tool stops once nobody reads them. A pipeline still
running after 60 s is killed. kdat's target: a median under 0.1 s.

    bench/make_corpus.py /work/bench-data --corpus many-small
    bench/large_entries.py --data /work/bench-data --build build-release
    bench/large_entries.py --data /work/bench-data --build build-release --baseline build-main --rounds 3
"""

import argparse
import hashlib
import json
import os
import random
import shlex
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import time
import zipfile
import zlib

import make_corpus as corpus_maker
import run as bench

MiB = 1 << 20
GiB = 1 << 30
ZEROS_SIZE = 4 * GiB - 1
STORED_SIZE = 1 * GiB
CHUNK = 64 * MiB
POOL_SEED = 4242
HEAD_BYTES = 10
PIPELINE_LIMIT_S = 60
FIRST_BYTES_TARGET_S = 0.1
# What kdat may hold besides the directory, whatever an entry's size.
SLACK_MIB = bench.READ_AHEAD_MIB + 16


# ---------------------------------------------------------------- the archives

def zeros_chunks():
    zeros = memoryview(bytes(CHUNK))
    for start in range(0, ZEROS_SIZE, CHUNK):
        yield zeros[:min(CHUNK, ZEROS_SIZE - start)]


def stored_chunks():
    """A seeded pool, turned by a different offset for each chunk: no two chunks
    alike, so nothing within a compressor's reach repeats."""
    pool = random.Random(POOL_SEED).randbytes(CHUNK)
    for n, start in enumerate(range(0, STORED_SIZE, CHUNK)):
        turn = (n * 1_000_003) % CHUNK
        chunk = pool[turn:] + pool[:turn]
        yield chunk[:min(CHUNK, STORED_SIZE - start)]


def write_pair(folder, name, entry_name, chunks, deflate):
    """Writes NAME.dat and NAME.zip with one entry from the chunks, in one pass,
    and returns what the checks need. Both are written under temporary names, so
    an interrupted run leaves nothing that looks finished."""
    dat_path = os.path.join(folder, name + ".dat")
    zip_path = os.path.join(folder, name + ".zip")
    digest = hashlib.sha256()
    size = 0
    head = b""
    packer = zlib.compressobj(corpus_maker.LEVEL) if deflate else None
    with open(dat_path + ".part", "wb") as dat, \
            zipfile.ZipFile(zip_path + ".part", "w", allowZip64=True) as archive:
        info = corpus_maker.zip_info(entry_name, deflate)  # zlib's default level, 6, as in the DAT
        dat.write(bytes(corpus_maker.HEADER_BYTES))
        with archive.open(info, "w", force_zip64=True) as member:
            for chunk in chunks:
                dat.write(packer.compress(chunk) if deflate else chunk)
                member.write(chunk)
                digest.update(chunk)
                if len(head) < HEAD_BYTES:
                    head += bytes(chunk[:HEAD_BYTES - len(head)])
                size += len(chunk)
        if deflate:
            dat.write(packer.flush())
        directory_offset = dat.tell()
        packed = directory_offset - corpus_maker.HEADER_BYTES if deflate else 0
        dat.write(struct.pack("<128sIIII", entry_name.encode(), corpus_maker.HEADER_BYTES, size, packed, 0))
        dat.seek(0)
        dat.write(b"KDAT" + struct.pack("<II", directory_offset, corpus_maker.RECORD_BYTES) + bytes(4))
    os.replace(dat_path + ".part", dat_path)
    os.replace(zip_path + ".part", zip_path)
    return {"name": name, "dat": dat_path, "zip": zip_path, "index": 1, "member": entry_name,
            "entry_bytes": size, "sha256": digest.hexdigest(), "head": head.hex(),
            "files": 1, "extracted_bytes": size, "directory_bytes": corpus_maker.RECORD_BYTES,
            "dat_bytes": os.path.getsize(dat_path), "zip_bytes": os.path.getsize(zip_path)}


def large_archive(data, name, entry_name, chunks, deflate):
    folder = os.path.join(data, "large-entries")
    os.makedirs(folder, exist_ok=True)
    summary_path = os.path.join(folder, name + ".json")
    if os.path.exists(summary_path):
        with open(summary_path) as summary:
            found = json.load(summary)
        if all(os.path.exists(found[key]) for key in ("dat", "zip")):
            return found
    print(f"   writing {name}.dat and {name}.zip in {folder} ...", flush=True)
    made = write_pair(folder, name, entry_name, chunks, deflate)
    with open(summary_path, "w") as summary:
        json.dump(made, summary, indent=2)
    return made


def largest_entry(dat_path):
    """The 1-based place in the directory of the first of the largest entries, and its name."""
    with open(dat_path, "rb") as dat:
        header = dat.read(corpus_maker.HEADER_BYTES)
        offset, length = struct.unpack_from("<II", header, 4)
        dat.seek(offset)
        directory = dat.read(length)
    best = (-1, 0, "")
    for place, start in enumerate(range(0, len(directory) - corpus_maker.RECORD_BYTES + 1,
                                        corpus_maker.RECORD_BYTES), 1):
        raw_name, _, size, _, _ = struct.unpack_from("<128sIIII", directory, start)
        if size > best[0]:
            best = (size, place, raw_name.split(b"\0", 1)[0].decode())
    return best


def many_small_archive(data):
    folder = os.path.join(data, "many-small")
    if not os.path.exists(os.path.join(folder, "corpus.json")):
        print("   writing the many-small corpus ...", flush=True)
        subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_corpus.py"),
                        data, "--corpus", "many-small"], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, "corpus.json")) as summary:
        corpus = json.load(summary)
    dat = os.path.join(folder, "many-small.dat")
    size, place, entry_name = largest_entry(dat)
    member = entry_name.replace("\\", "/")
    manifest = bench.load_manifest(folder)
    return {"name": "many-small", "dat": dat, "zip": os.path.join(folder, "many-small.zip"), "index": place,
            "member": member, "entry_bytes": size, "sha256": manifest[member][1], "head": "",
            "files": corpus["files"], "extracted_bytes": corpus["extracted_bytes"],
            "directory_bytes": corpus["directory_bytes"], "dat_bytes": corpus["dat_bytes"],
            "zip_bytes": corpus["zip_bytes"], "manifest": manifest}


# ---------------------------------------------------------------- the commands

class Row:
    """One command of the tables: its label, what it does with the entry, its argument list."""

    def __init__(self, label, kind, build):
        self.label = label
        self.kind = kind  # "extract" into a folder, "stdout" the entry, or "test"
        self.build = build  # (archive, folder) -> argument list


def kdat_rows(binary, suffix):
    return [
        Row(f"kdat extract{suffix}", "extract",
            lambda a, out: [binary, "extract", "-q", "--no-progress", "-C", out, a["dat"]]),
        Row(f"kdat cat{suffix}", "stdout", lambda a, out: [binary, "cat", a["dat"], f"#{a['index']}"]),
        Row(f"kdat test{suffix}", "test", lambda a, out: [binary, "test", "-q", a["dat"]]),
    ]


OTHER_ROWS = {
    "unzip": [
        Row("unzip -o -q -d", "extract", lambda a, out: ["unzip", "-o", "-q", "-d", out, a["zip"]]),
        Row("unzip -p", "stdout", lambda a, out: ["unzip", "-p", a["zip"], a["member"]]),
        Row("unzip -tq", "test", lambda a, out: ["unzip", "-tq", a["zip"]]),
    ],
    "bsdtar": [
        Row("bsdtar -xf", "extract", lambda a, out: ["bsdtar", "-xf", a["zip"], "-C", out]),
        Row("bsdtar -xOf", "stdout", lambda a, out: ["bsdtar", "-xOf", a["zip"], a["member"]]),
    ],
    "7z": [
        Row("7z x", "extract", lambda a, out: ["7z", "x", "-y", "-o" + out, a["zip"]]),
        Row("7z t", "test", lambda a, out: ["7z", "t", a["zip"]]),
        Row("7z e -so", "stdout", lambda a, out: ["7z", "e", "-so", a["zip"], a["member"]]),
    ],
}


def kdat_builds(args):
    builds = [("", os.path.join(args.build, "kdat"))]
    if args.baseline:
        builds.append((" (baseline)", os.path.join(args.baseline, "kdat")))
    return builds


def memory_rows(args):
    rows = []
    for suffix, binary in kdat_builds(args):
        rows += kdat_rows(binary, suffix)
    # Each baseline row right below its own.
    rows.sort(key=lambda row: ["extract", "cat", "test"].index(row.label.split()[1]))
    for tool in args.tools:
        rows += OTHER_ROWS[tool]
    return rows


# ---------------------------------------------------------------- measuring

class Result:
    def __init__(self, seconds=None, peak_mib=None, failure=None):
        self.seconds = seconds
        self.peak_mib = peak_mib
        self.failure = failure


def measured(command):
    """Runs the command through GNU time, its standard output thrown away."""
    start = time.perf_counter()
    done = subprocess.run(bench.MEASURED + command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        said = done.stderr.decode(errors="replace").strip().splitlines()[-3:]
        return Result(failure=f"exit status {done.returncode}: {' / '.join(said)}")
    with open(bench.PEAK_FILE) as peak:
        return Result(seconds, int(peak.read().split()[-1]) / 1024)


def extracted_files(folder):
    return [os.path.join(parent, name) for parent, _, names in os.walk(folder) for name in names]


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        while chunk := data.read(CHUNK):
            digest.update(chunk)
    return digest.hexdigest()


def content_problem(archive, folder, files):
    """Why the extracted files are not the archive's, or None."""
    if archive["name"] == "many-small":
        try:
            bench.verify(folder, archive["manifest"], set())
        except RuntimeError as problem:
            return str(problem)
        return None
    if archive["name"] == "zeros":
        same = subprocess.run(["cmp", "-s", "-n", str(archive["entry_bytes"]), files[0], "/dev/zero"])
        return None if same.returncode == 0 else f"{files[0]} is not all zeros"
    return None if sha256_of(files[0]) == archive["sha256"] else f"{files[0]} differs from the source"


def extraction_problem(archive, folder, check_content):
    files = extracted_files(folder)
    total = sum(os.path.getsize(path) for path in files)
    if len(files) != archive["files"] or total != archive["extracted_bytes"]:
        return (f"extracted {len(files)} files of {total} bytes, not {archive['files']} "
                f"of {archive['extracted_bytes']}")
    return content_problem(archive, folder, files) if check_content else None


def stdout_problem(command, archive):
    """Runs the command once more, unmeasured, and checks every byte it writes."""
    digest = hashlib.sha256()
    size = 0
    all_zeros = True
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    while chunk := child.stdout.read(4 * MiB):
        size += len(chunk)
        if archive["name"] == "zeros":
            all_zeros = all_zeros and chunk.count(0) == len(chunk)
        else:
            digest.update(chunk)
    status = child.wait()
    if status != 0:
        return f"exit status {status} when checked"
    if size != archive["entry_bytes"]:
        return f"wrote {size} bytes, not {archive['entry_bytes']}"
    if archive["name"] == "zeros":
        return None if all_zeros else "wrote bytes other than zeros"
    return None if digest.hexdigest() == archive["sha256"] else "wrote other bytes than the entry's"


def one_run(row, archive, work, check_content):
    folder = os.path.join(work, archive["name"] + "-out")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    os.sync()  # the previous run's writes must not be flushed during this one
    result = measured(row.build(archive, folder))
    if result.failure is None and row.kind == "extract":
        problem = extraction_problem(archive, folder, check_content)
        if problem:
            result = Result(failure=problem)
    shutil.rmtree(folder)
    return result


def measure_archive(args, archive, rows):
    bench.warm_cache([archive["dat"], archive["zip"]])
    results = {row.label: [] for row in rows}
    for row in rows:
        if row.kind == "stdout":
            problem = stdout_problem(row.build(archive, ""), archive)
            if problem:
                results[row.label].append(Result(failure=problem))
    for n in range(args.rounds):
        start = time.perf_counter()
        turn = n % len(rows)
        for row in rows[turn:] + rows[:turn]:
            if any(r.failure for r in results[row.label]):
                continue  # once failed, its figures mean nothing
            results[row.label].append(one_run(row, archive, args.work, check_content=(n == 0)))
        print(f"   {archive['name']}: round {n + 1} of {args.rounds} ({time.perf_counter() - start:.0f} s)",
              flush=True)
    return results


def memory_cell(runs):
    failed = [r for r in runs if r.failure]
    if failed:
        return "failed"
    return f"{max(r.peak_mib for r in runs):.1f} MiB {statistics.median(r.seconds for r in runs):6.2f} s"


def memory_bound(archive):
    return archive["directory_bytes"] / MiB + SLACK_MIB


def print_memory_table(archives, rows, results):
    width = 24
    print("\nTable 1: peak resident memory, MiB (the most of the rounds), and median time")
    print(f"   {'command':<26}" + "".join(f"{a['name']:>{width}}" for a in archives))
    for row in rows:
        print(f"   {row.label:<26}" + "".join(f"{memory_cell(results[a['name']][row.label]):>{width}}"
                                             for a in archives))
    for archive in archives:
        for row in rows:
            for run in results[archive["name"]][row.label]:
                if run.failure:
                    print(f"   failed: {row.label} on {archive['name']}: {run.failure}")
                    break
    print(f"\n   target for kdat: peak <= directory + {bench.READ_AHEAD_MIB} MiB read-ahead + 16 MiB ("
          + ", ".join(f"{a['name']} {a['directory_bytes'] / MiB:.1f} + {SLACK_MIB} = {memory_bound(a):.1f} MiB"
                      for a in archives) + ")")
    for row in rows:
        if not row.label.startswith("kdat "):
            continue
        verdicts = []
        for archive in archives:
            runs = results[archive["name"]][row.label]
            met = runs and not any(r.failure for r in runs) and \
                max(r.peak_mib for r in runs) <= memory_bound(archive)
            verdicts.append(f"{archive['name']} {'met' if met else 'NOT met'}")
        print(f"   {row.label:<26}" + ", ".join(verdicts))


# ---------------------------------------------------------------- first bytes

def pipeline(command_line, expected):
    """The time from the start of the shell until it returns, both ends of its
    pipeline ended; None with a note when it failed or ran out of time."""
    start = time.perf_counter()
    shell = subprocess.Popen(["bash", "-c", command_line], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        output, _ = shell.communicate(timeout=PIPELINE_LIMIT_S)
    except subprocess.TimeoutExpired:
        os.killpg(shell.pid, signal.SIGKILL)  # the shell and both ends of its pipeline
        shell.communicate()
        return None, "timeout"
    seconds = time.perf_counter() - start
    if output != expected:
        return None, f"wrote {output[:HEAD_BYTES].hex()} rather than {expected.hex()}"
    return seconds, None


def first_bytes_rows(args):
    rows = [(f"kdat cat{suffix}", lambda a, binary=binary: [binary, "cat", a["dat"], f"#{a['index']}"])
            for suffix, binary in kdat_builds(args)]
    makers = {"unzip": ("unzip -p", lambda a: ["unzip", "-p", a["zip"], a["member"]]),
              "bsdtar": ("bsdtar -xOf", lambda a: ["bsdtar", "-xOf", a["zip"], a["member"]]),
              "7z": ("7z e -so", lambda a: ["7z", "e", "-so", a["zip"], a["member"]])}
    return rows + [makers[tool] for tool in args.tools]


def measure_first_bytes(args, archives):
    rows = first_bytes_rows(args)
    results = {}
    for archive in archives:
        bench.warm_cache([archive["dat"], archive["zip"]])
        expected = bytes.fromhex(archive["head"])
        results[archive["name"]] = {label: [] for label, _ in rows}
        for n in range(args.rounds):
            turn = n % len(rows)
            for label, command in rows[turn:] + rows[:turn]:
                runs = results[archive["name"]][label]
                if any(note for _, note in runs):
                    continue  # a pipeline that hung or failed once is not run again
                line = " ".join(shlex.quote(part) for part in command(archive)) + f" | head -c {HEAD_BYTES}"
                runs.append(pipeline(line, expected))
        print(f"   {archive['name']}: {args.rounds} rounds of first bytes", flush=True)
    return rows, results


def first_bytes_cell(runs):
    notes = [note for _, note in runs if note]
    if "timeout" in notes:
        return f"> {PIPELINE_LIMIT_S} s"
    if notes:
        return "failed"
    times = [seconds for seconds, _ in runs]
    return f"{statistics.median(times):.3f} / {max(times):.3f}"


def print_first_bytes_table(archives, rows, results):
    width = 22
    print(f"\nTable 2: COMMAND | head -c {HEAD_BYTES}, seconds until both ends exit (median / max of the rounds)")
    print(f"   {'command':<26}" + "".join(f"{a['name']:>{width}}" for a in archives))
    for label, _ in rows:
        print(f"   {label:<26}" + "".join(f"{first_bytes_cell(results[a['name']][label]):>{width}}" for a in archives))
    for archive in archives:
        for label, _ in rows:
            for _, note in results[archive["name"]][label]:
                if note and note != "timeout":
                    print(f"   failed: {label} on {archive['name']}: {note}")
    print(f"\n   target for kdat: median under {FIRST_BYTES_TARGET_S} s")
    for label, _ in rows:
        if not label.startswith("kdat "):
            continue
        verdicts = []
        for archive in archives:
            runs = results[archive["name"]][label]
            met = runs and not any(note for _, note in runs) and \
                statistics.median(seconds for seconds, _ in runs) < FIRST_BYTES_TARGET_S
            verdicts.append(f"{archive['name']} {'met' if met else 'NOT met'}")
        print(f"   {label:<26}" + ", ".join(verdicts))


# ---------------------------------------------------------------- the run

def version_of(build):
    done = subprocess.run([os.path.join(build, "kdat"), "--version"], capture_output=True, text=True)
    return done.stdout.strip() or f"(no version: exit status {done.returncode})"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", required=True, help="scratch folder outside the repository")
    parser.add_argument("--build", required=True, help="a build folder holding kdat")
    parser.add_argument("--baseline", help="an older build folder holding kdat, measured beside it")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--work", help="where the outputs go (default: DATA/large-entries/runs)")
    args = parser.parse_args()
    args.data = os.path.abspath(args.data)
    args.build = os.path.abspath(args.build)
    args.baseline = os.path.abspath(args.baseline) if args.baseline else None
    args.work = os.path.abspath(args.work or os.path.join(args.data, "large-entries", "runs"))
    os.makedirs(args.work, exist_ok=True)
    print("$ " + " ".join([os.path.basename(sys.argv[0])] + [shlex.quote(a) for a in sys.argv[1:]]))
    print(f"   load average {' '.join(f'{load:.2f}' for load in os.getloadavg())}, {args.rounds} rounds")
    for suffix, binary in kdat_builds(args):
        print(f"   kdat{suffix}: {binary}, {version_of(os.path.dirname(binary))}")
    args.tools = [tool for tool in OTHER_ROWS if shutil.which(tool)]
    for tool in OTHER_ROWS:
        if tool not in args.tools:
            print(f"   skipped: {tool} is not installed")

    archives = [large_archive(args.data, "zeros", "zeros.bin", zeros_chunks(), deflate=True),
                large_archive(args.data, "stored", "stored.bin", stored_chunks(), deflate=False),
                many_small_archive(args.data)]
    for a in archives:
        print(f"   {a['name']}: {a['files']} {'entry' if a['files'] == 1 else 'entries'}, the one read by cat #{a['index']} {a['member']} "
              f"{a['entry_bytes']} bytes; DAT {a['dat_bytes'] / MiB:.1f} MiB, zip {a['zip_bytes'] / MiB:.1f} MiB")
    try:
        rows = memory_rows(args)
        memory = {a["name"]: measure_archive(args, a, rows) for a in archives}
        large = archives[:2]
        first_rows, first = measure_first_bytes(args, large)
    finally:
        if os.path.exists(bench.PEAK_FILE):
            os.remove(bench.PEAK_FILE)
    print_memory_table(archives, rows, memory)
    print_first_bytes_table(large, first_rows, first)


if __name__ == "__main__":
    main()
