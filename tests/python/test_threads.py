"""One archive read from several Python threads at once."""

import hashlib
import threading

import kdat

from conftest import Entry

ENTRIES = [Entry("file%03d.bin" % i, (b"%d," % i) * (1000 + 397 * i), compress=i % 2 == 0) for i in range(60)]
EXPECTED = {e.name.decode(): hashlib.sha256(e.data).hexdigest() for e in ENTRIES}


def test_threads_read_one_archive(write_archive):
    failures = []
    with kdat.open(write_archive(ENTRIES)) as archive:
        infos = archive.infolist()

        def reader(turn):
            try:
                for _round in range(3):
                    for info in infos[turn::2] + infos[::-1]:
                        if turn % 2:
                            data = archive.read(info)
                        else:
                            with archive.open(info.name) as stream:
                                data = b"".join(iter(lambda: stream.read(777), b""))
                        if hashlib.sha256(data).hexdigest() != EXPECTED[info.name]:
                            failures.append((turn, info.name))
            except Exception as fault:  # a thread's fault fails the test, not just the thread
                failures.append((turn, repr(fault)))

        threads = [threading.Thread(target=reader, args=(turn,)) for turn in range(6)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    assert failures == []
