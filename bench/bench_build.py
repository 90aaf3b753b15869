"""The build the benchmarks measure: the `bench` preset (Release), built first unless told not to,
and the private desktop they run in."""
import contextlib
import os
import subprocess
import sys

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def add_arguments(parser):
    parser.add_argument("--build-dir", default=os.path.join(SOURCE_DIR, "build", "bench"))
    parser.add_argument("--no-build", action="store_true", help="use the build folder as it is")


def bin_dir(args):
    """Builds the bench preset unless --no-build, and returns the folder of its programs."""
    if not args.no_build:
        subprocess.check_call(["cmake", "--preset", "bench"], cwd=SOURCE_DIR, stdout=subprocess.DEVNULL)
        subprocess.check_call(["cmake", "--build", "--preset", "bench"], cwd=SOURCE_DIR)
    return os.path.join(args.build_dir, "bin")


@contextlib.contextmanager
def desktop_with_tray(args):
    """The build's programs folder and a private desktop (tests/e2e/harness.py) with a window manager
    and a tray host, as a person's desktop has; the desktop is closed when the block ends."""
    folder = bin_dir(args)
    sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
    from harness import Desktop
    desktop = Desktop()
    try:
        desktop.start_window_manager()
        desktop.start_status_notifier_watcher()
        yield folder, desktop
    finally:
        desktop.close()
