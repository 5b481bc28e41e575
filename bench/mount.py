#!/usr/bin/env python3
"""Times `kdat mount` against the ways people look into an archive without it.

Needs root or a user allowed to mount FUSE file systems, fusermount3, and
/dev/fuse. Every mount is made for the row that uses it and unmounted after,
so no row reads what the kernel kept from another.

  mount ready       `kdat mount -f` of the many-small corpus's archive and of a
                    generated archive of 1,000,000 entries, from the start of
                    the process until the mount point is mounted; the server's
                    peak memory once ready, against the directory + 32 MiB.
  find / du -sb     `find MP -type f | wc -l` and `du -sb MP` over the mounted
                    many-small archive, beside the same over its extracted
                    tree, both warm (each run once before it is timed).
  cat every file    every file of the large corpus read through a fresh mount,
                    beside `kdat extract` of the archive into an empty folder.
  sequential read   one 1 GiB compressed entry read through a fresh mount,
                    beside `kdat cat` of it.
  random reads      1,000 reads of 4 KiB at seeded offsets of that entry, after
                    a first sequential read has laid down its checkpoints and
                    the page cache has been dropped: each read's time, median
                    and most, beside the time kdat takes to inflate the span
                    between two checkpoints.

    bench/make_corpus.py /work/bench-data
    bench/mount.py --data /work/bench-data --build build-release --rounds 3
"""

import argparse
import os
import random
import statistics
import struct
import subprocess
import sys
import time

import large_entries
import make_corpus as corpus_maker
import run as bench

MiB = 1 << 20
GiB = 1 << 30
MILLION = 1_000_000
CHECKPOINT_SPAN = 4 * MiB
RANDOM_READS = 1000
RANDOM_READ_BYTES = 4096
TARGETS = {"ready many-small": 0.5, "ready million": 3.0}
FIND_DU_OVER_TREE = 2.0
CAT_OVER_EXTRACT = 1.5
SEQUENTIAL_SPEED_OVER_CAT = 0.8
SERVER_SLACK_MIB = 32
# A mount not ready by then is stuck, not slow.
READY_GIVE_UP_S = 120


# ---------------------------------------------------------------- the archives

def million_archive(data):
    """1,000,000 stored entries of 16 bytes in 1,000 folders, written straight in the format."""
    folder = os.path.join(data, "mount")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "million.dat")
    if os.path.exists(path):
        return path
    print("   writing million.dat ...", flush=True)
    header = corpus_maker.HEADER_BYTES
    payload_start = header
    directory_offset = payload_start + MILLION * 16
    with open(path + ".part", "wb") as dat:
        dat.write(b"KDAT" + struct.pack("<II", directory_offset, MILLION * corpus_maker.RECORD_BYTES) + bytes(4))
        dat.write(b"".join(b"%015d\n" % n for n in range(MILLION)))
        records = bytearray()
        for n in range(MILLION):
            name = f"folder{n % 1000:03d}\\file{n:07d}.txt".encode()
            records += struct.pack("<128sIIII", name, payload_start + n * 16, 16, 0, 0)
        dat.write(records)
    os.replace(path + ".part", path)
    return path


def text_chunks():
    """1 GiB of text-like bytes: a 64 MiB pool of generated lines, turned by a
    different offset for each chunk, so that it deflates as text does."""
    pool = corpus_maker.Generator(5151).text(large_entries.CHUNK)
    for n, start in enumerate(range(0, GiB, large_entries.CHUNK)):
        turn = (n * 1_000_003) % len(pool)
        yield (pool[turn:] + pool[:turn])[:min(large_entries.CHUNK, GiB - start)]


def big_text_archive(data):
    return large_entries.large_archive(data, "text", "scripts\\all.txt", text_chunks(), True)


# ---------------------------------------------------------------- the mounts

class Mount:
    """`kdat mount -f LAYER... MP`, ready when MP is mounted; unmounted on leaving.

    `archive` is one archive, or a list of layers in load order."""

    def __init__(self, kdat, archive, point):
        self.kdat, self.point = kdat, point
        self.layers = [archive] if isinstance(archive, str) else list(archive)

    def __enter__(self):
        os.makedirs(self.point, exist_ok=True)
        start = time.perf_counter()
        self.process = subprocess.Popen([self.kdat, "mount", "-f", *self.layers, self.point],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        while not os.path.ismount(self.point):
            if self.process.poll() is not None:
                raise RuntimeError(f"kdat mount ended: {self.process.stderr.read().decode(errors='replace')}")
            if time.perf_counter() - start > READY_GIVE_UP_S:
                self.process.kill()
                self.process.wait()
                raise RuntimeError(f"kdat mount was not ready after {READY_GIVE_UP_S} s")
            time.sleep(0.001)
        self.ready_seconds = time.perf_counter() - start
        return self

    def peak_mib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        return float("nan")

    def __exit__(self, *_):
        subprocess.run(["fusermount3", "-u", self.point], check=False)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def timed(command, **options):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **options)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        raise RuntimeError(f"{command[0]} failed: {done.stderr.decode(errors='replace').strip()}")
    return seconds, done.stdout


def drop_page_cache():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as control:
        control.write("1\n")


def extracted(kdat, archive, folder):
    if not os.path.isdir(folder):
        os.makedirs(folder + ".part", exist_ok=True)
        subprocess.run([kdat, "extract", "-q", "--no-progress", "-C", folder + ".part", archive], check=True)
        os.replace(folder + ".part", folder)
    return folder


# ---------------------------------------------------------------- the rows

def ready_rows(args, archives, point):
    results = {}
    for label, archive, entries in archives:
        times, peaks = [], []
        for _ in range(args.rounds):
            with Mount(args.kdat, archive, point) as mount:
                times.append(mount.ready_seconds)
                peaks.append(mount.peak_mib())
        bound = entries * corpus_maker.RECORD_BYTES / MiB + SERVER_SLACK_MIB
        results[label] = (times, max(peaks), bound)
    return results


def find_du_rows(args, archive, tree, point):
    commands = {"find | wc -l": lambda root: ["sh", "-c", f"find '{root}' -type f | wc -l"],
                "du -sb": lambda root: ["du", "-sb", root]}
    rows = {}
    with Mount(args.kdat, archive, point):
        for label, command in commands.items():
            mounted, onDisk = [], []
            for root, times in ((point, mounted), (tree, onDisk)):
                first = timed(command(root))[1]
                for _ in range(args.rounds):
                    seconds, output = timed(command(root))
                    times.append(seconds)
                if label.startswith("find") and first.strip() != output.strip():
                    raise RuntimeError(f"{label} gave {output!r}, then {first!r}")
            rows[label] = (mounted, onDisk)
    return rows


def cat_all_row(args, archive, point, work):
    mounted, extract = [], []
    for _ in range(args.rounds):
        with Mount(args.kdat, archive, point):
            mounted.append(timed(["sh", "-c", f"find '{point}' -type f -print0 | xargs -0 cat > /dev/null"])[0])
        folder = os.path.join(work, "extracted")
        subprocess.run(["rm", "-rf", folder], check=True)
        os.makedirs(folder)
        extract.append(timed([args.kdat, "extract", "-q", "--no-progress", "-C", folder, archive])[0])
        subprocess.run(["rm", "-rf", folder], check=True)
    return mounted, extract


def sequential_row(args, text, point):
    mounted, cat = [], []
    member = os.path.join(point, *text["member"].split("\\"))
    for _ in range(args.rounds):
        with Mount(args.kdat, text["dat"], point):
            mounted.append(timed(["sh", "-c", f"cat '{member}' > /dev/null"])[0])
        cat.append(timed(["sh", "-c", f"'{args.kdat}' cat '{text['dat']}' '#1' > /dev/null"])[0])
    return mounted, cat


def random_reads_row(args, text, point):
    member = os.path.join(point, *text["member"].split("\\"))
    rng = random.Random(777)
    offsets = [rng.randrange(0, text["entry_bytes"] - RANDOM_READ_BYTES) for _ in range(RANDOM_READS)]
    with Mount(args.kdat, text["dat"], point):
        timed(["sh", "-c", f"cat '{member}' > /dev/null"])
        drop_page_cache()
        times = []
        descriptor = os.open(member, os.O_RDONLY)
        try:
            for offset in offsets:
                start = time.perf_counter()
                got = os.pread(descriptor, RANDOM_READ_BYTES, offset)
                times.append(time.perf_counter() - start)
                if len(got) != RANDOM_READ_BYTES:
                    raise RuntimeError(f"a read at {offset} gave {len(got)} bytes")
        finally:
            os.close(descriptor)
    return times


# ---------------------------------------------------------------- the report

def ratio_line(label, numerator, denominator, most, kind="time"):
    ratio = statistics.median(numerator) / statistics.median(denominator)
    print(f"   target: {label} at most {most:.2f}x the {kind}: {ratio:.3f}, {'met' if ratio <= most else 'NOT met'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    args.kdat = os.path.abspath(os.path.join(args.build, "kdat"))
    if not os.path.exists("/dev/fuse"):
        sys.exit("mount.py: /dev/fuse is missing: nothing can be mounted here")
    work = os.path.join(args.data, "mount")
    os.makedirs(work, exist_ok=True)
    point = os.path.join(work, "point")
    print(f"$ mount.py --data {args.data} --build {args.build} --rounds {args.rounds}")
    print(f"   load average {' '.join(f'{x:.2f}' for x in os.getloadavg())}, kdat {args.kdat}, "
          f"inflater {bench.inflater_of(args.build)}")

    many = large_entries.many_small_archive(args.data)
    million = million_archive(args.data)
    large = os.path.join(args.data, "large", "large.dat")
    text = big_text_archive(args.data)
    tree = extracted(args.kdat, many["dat"], os.path.join(work, "many-small-tree"))

    ready = ready_rows(args, [("ready many-small", many["dat"], many["files"]),
                              ("ready million", million, MILLION)], point)
    find_du = find_du_rows(args, many["dat"], tree, point)
    cat_all = cat_all_row(args, large, point, work)
    sequential = sequential_row(args, text, point)
    random_times = random_reads_row(args, text, point)

    print(f"   {'row':<34}{'median s':>10}{'min-max s':>18}")
    for label, (times, peak, bound) in ready.items():
        print(f"   {label:<34}{statistics.median(times):>10.3f}{min(times):>9.3f}-{max(times):<8.3f}"
              f" peak {peak:.1f} MiB (bound {bound:.1f})")
    for label, (mounted, onDisk) in find_du.items():
        print(f"   {label + ' (mount)':<34}{statistics.median(mounted):>10.3f}")
        print(f"   {label + ' (extracted tree)':<34}{statistics.median(onDisk):>10.3f}")
    print(f"   {'cat every file (mount)':<34}{statistics.median(cat_all[0]):>10.3f}")
    print(f"   {'kdat extract':<34}{statistics.median(cat_all[1]):>10.3f}")
    print(f"   {'1 GiB entry, cat (mount)':<34}{statistics.median(sequential[0]):>10.3f}")
    print(f"   {'1 GiB entry, kdat cat':<34}{statistics.median(sequential[1]):>10.3f}")
    span_seconds = statistics.median(sequential[1]) * CHECKPOINT_SPAN / text["entry_bytes"]
    print(f"   {RANDOM_READS} random reads of 4 KiB: median {statistics.median(random_times) * 1000:.2f} ms, "
          f"most {max(random_times) * 1000:.2f} ms; one 4 MiB span inflated by kdat cat: {span_seconds * 1000:.2f} ms")

    for label, (times, peak, bound) in ready.items():
        most = TARGETS[label]
        median = statistics.median(times)
        print(f"   target: {label} within {most:.1f} s: {median:.3f}, {'met' if median <= most else 'NOT met'}")
        print(f"   memory: {label} peak {peak:.1f} MiB at most {bound:.1f}: {'met' if peak <= bound else 'NOT met'}")
    for label, (mounted, onDisk) in find_du.items():
        ratio_line(f"{label} over the mount", mounted, onDisk, FIND_DU_OVER_TREE, "extracted tree's time")
    ratio_line("cat of every file through the mount", cat_all[0], cat_all[1], CAT_OVER_EXTRACT, "time of kdat extract")
    speed = statistics.median(sequential[1]) / statistics.median(sequential[0])
    print(f"   target: the 1 GiB entry read through the mount at least {SEQUENTIAL_SPEED_OVER_CAT:.1f}x the speed "
          f"of kdat cat: {speed:.3f}, {'met' if speed >= SEQUENTIAL_SPEED_OVER_CAT else 'NOT met'}")
    print(f"   target: each random read within one span's work ({span_seconds * 1000:.2f} ms + the read): most "
          f"{max(random_times) * 1000:.2f} ms, {'met' if max(random_times) <= 2 * span_seconds + 0.005 else 'NOT met'}")


if __name__ == "__main__":
    main()
