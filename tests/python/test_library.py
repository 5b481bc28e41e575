"""Where the package finds libkdat: KDAT_LIBRARY, kdat/_installed.py,
beside the package, then the system's loader."""

import os
import shutil
import subprocess
import sys

import pytest

PACKAGE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "python", "kdat")
LIBRARY = os.environ.get("KDAT_LIBRARY")
NAME = os.path.basename(os.path.realpath(LIBRARY)) if LIBRARY else None
LOADED = "import kdat, kdat._library as l; print(l.lib._name); print(kdat.library_version())"

pytestmark = pytest.mark.skipif(not LIBRARY or sys.platform == "win32", reason="needs a built libkdat.so")


def python_in(folder, environment_library=None):
    env = {k: v for k, v in os.environ.items() if k not in ("KDAT_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
    if environment_library is not None:
        env["KDAT_LIBRARY"] = environment_library
    env["PYTHONPATH"] = str(folder)
    return subprocess.run([sys.executable, "-c", LOADED], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True, cwd=str(folder))


@pytest.fixture
def site(tmp_path):
    """A copy of the package in a folder of its own, with no library yet."""
    shutil.copytree(PACKAGE, str(tmp_path / "kdat"), ignore=shutil.ignore_patterns("__pycache__", "_installed.py"))
    return tmp_path


def copy_library(to):
    os.makedirs(str(to), exist_ok=True)
    shutil.copy(LIBRARY, str(to / "libkdat.so.0"))
    return str(to / "libkdat.so.0")


@pytest.mark.parametrize("present, expected", [
    (["environment", "installed", "beside"], "environment"),
    (["installed", "beside"], "installed"),
    (["beside"], "beside"),
])
def test_the_first_library_present_is_loaded(site, present, expected):
    places = {"environment": copy_library(site / "env"), "installed": copy_library(site / "lib"),
              "beside": str(site / "libkdat.so.0")}
    if "beside" in present:
        copy_library(site)
    if "installed" in present:
        (site / "kdat" / "_installed.py").write_text("LIBRARY = %r\n" % places["installed"])
    ran = python_in(site, places["environment"] if "environment" in present else None)
    assert ran.returncode == 0, ran.stderr
    assert ran.stdout.splitlines()[0] == places[expected]


def test_a_named_library_that_does_not_load_is_an_import_error(site):
    copy_library(site)  # a library beside is not taken instead of the one named
    ran = python_in(site, str(site / "no-such-libkdat.so"))
    assert ran.returncode != 0
    assert "ImportError: kdat: cannot load libkdat; tried " + str(site / "no-such-libkdat.so") in ran.stderr


def test_without_any_the_loader_is_asked_by_name(site):
    ran = python_in(site)
    if ran.returncode == 0:  # an installed libkdat.so.0 on this machine
        assert ran.stdout.splitlines()[0] == "libkdat.so.0"
    else:
        assert "tried libkdat.so.0 (" in ran.stderr
