"""The build the benchmarks measure: the `bench` preset (Release), built first unless told not to."""
import os
import subprocess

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
